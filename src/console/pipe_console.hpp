// The console when input or output is not a terminal: plain stream
// buffers over the standard file descriptors. The input ends where the
// file ends and where a signal asks the run to end; the output stops for
// good at the first write the platform refuses (a closed pipe, a full
// disk), and its stream then reports the failure. Once a signal asks the
// run to end, no write waits: what the descriptor does not take at once is
// dropped, so that a reader that has stopped reading cannot hold the end
// of the run.
#pragma once

#include <array>
#include <streambuf>
#include <string_view>
#include <vector>

namespace quelmar {

// Writes all of text to fd, again after an interruption; once a signal asks
// the run to end, only what fd takes without waiting, the rest dropped.
// False at the first write the platform refuses.
bool WriteAll(int fd, std::string_view text);

class PipeInput : public std::streambuf {
 public:
  explicit PipeInput(int fd);

 protected:
  int_type underflow() override;

 private:
  int fd_;
  std::array<char, 65536> buffer_;
};

class PipeOutput : public std::streambuf {
 public:
  explicit PipeOutput(int fd);
  ~PipeOutput() override;

 protected:
  int_type overflow(int_type ch) override;
  int sync() override;

 private:
  bool WriteOut();
  int fd_;
  // The output gathers in the put area, so that the streams write into
  // it without a call per character.
  std::vector<char> buffer_;
  bool failed_ = false;
};

}  // namespace quelmar
