// Commands read from files given on the command line, one after the other
// as if they were piped in one stream. The input ends where the last file
// ends, and, like piped input, where a signal asks the run to end.
#pragma once

#include <array>
#include <streambuf>
#include <string>
#include <variant>
#include <vector>

namespace quelmar {

class ChainedInput : public std::streambuf {
 public:
  // Takes the descriptors over; each but standard input is closed where
  // its file ends.
  explicit ChainedInput(std::vector<int> fds);
  ~ChainedInput() override;
  ChainedInput(const ChainedInput&) = delete;
  ChainedInput& operator=(const ChainedInput&) = delete;

 protected:
  int_type underflow() override;

 private:
  void CloseCurrent();
  std::vector<int> fds_;
  std::size_t current_ = 0;
  std::array<char, 65536> buffer_;
};

// The first file that could not be opened for reading, and the errno why.
struct UnreadableFile {
  std::string name;
  int error = 0;
};

// Opens every file for reading, "-" being standard input. When one of them
// cannot be read, that one and no descriptor left open: a run must not
// start only to stop halfway through its input.
std::variant<std::vector<int>, UnreadableFile> OpenInputFiles(
    const std::vector<std::string>& names);

}  // namespace quelmar
