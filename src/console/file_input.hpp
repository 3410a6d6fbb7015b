// Commands read from files given on the command line, one after the other
// as if they were piped in one stream. The input ends where the last file
// ends, and, like piped input, where a signal asks the run to end. A file
// whose last line has no line end gets one, so that no line joins the
// next file's first; the stream tells which file it is reading, so that a
// report can name the line that led to it.
#pragma once

#include <array>
#include <streambuf>
#include <string>
#include <variant>
#include <vector>

#include "base/input_origin.hpp"

namespace quelmar {

class ChainedInput : public std::streambuf, public InputOrigin {
 public:
  // Takes the descriptors over; each but standard input is closed where
  // its file ends. names[i] is what fds[i] was opened as.
  ChainedInput(std::vector<int> fds, std::vector<std::string> names);
  ~ChainedInput() override;
  ChainedInput(const ChainedInput&) = delete;
  ChainedInput& operator=(const ChainedInput&) = delete;

  InputFile CurrentFile() const override;

 protected:
  int_type underflow() override;

 private:
  void CloseCurrent();
  std::vector<int> fds_;
  std::vector<std::string> names_;
  std::vector<bool> typed_;
  std::size_t current_ = 0;
  // The current file's last byte so far was a line end (or it has none).
  bool atLineStart_ = true;
  // The line end supplied at the current file's end has been handed out;
  // the file is closed at the next read, not before, so that the line it
  // ends still belongs to it.
  bool endSupplied_ = false;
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
