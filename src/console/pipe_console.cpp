#include "console/pipe_console.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "console/process_signals.hpp"

namespace quelmar {
namespace {

// Output is written once this much has gathered, even before a flush, so
// that a long display does not grow without bound.
constexpr std::size_t kLargestPending = 1 << 16;

// How much of wanted can be written to fd without waiting; 0 when nothing
// can. Once the run is to end no write may wait for a reader: the signal
// that would have cut the wait short has come already. Where poll sees
// room a pipe takes PIPE_BUF bytes at once; where it sees an error the
// write reports it at once.
std::size_t WritableAtOnce(int fd, std::size_t wanted) {
  pollfd entry{};
  entry.fd = fd;
  entry.events = POLLOUT;
  if (poll(&entry, 1, 0) <= 0 || entry.revents == 0) return 0;
  return std::min<std::size_t>(wanted, PIPE_BUF);
}

}  // namespace

bool WriteAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    std::size_t size = text.size() - done;
    if (StopRequested()) {
      size = WritableAtOnce(fd, size);
      if (size == 0) return true;
    }
    const ssize_t n = write(fd, text.data() + done, size);
    // A write interrupted by a signal, before or after moving part of the
    // text, goes round again and so sees a request to stop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

PipeInput::PipeInput(int fd) : fd_(fd) {}

PipeInput::int_type PipeInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    switch (WaitUntilReadable(fd_)) {
      case WaitResult::Readable: break;
      case WaitResult::Interrupted: continue;
      case WaitResult::Stopped:
      case WaitResult::Failed: return traits_type::eof();
    }
    const ssize_t n = read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(*gptr());
  }
}

PipeOutput::PipeOutput(int fd) : fd_(fd), buffer_(kLargestPending) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

PipeOutput::~PipeOutput() { WriteOut(); }

PipeOutput::int_type PipeOutput::overflow(int_type ch) {
  if (!WriteOut()) return traits_type::eof();
  if (ch != traits_type::eof()) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

int PipeOutput::sync() { return WriteOut() ? 0 : -1; }

bool PipeOutput::WriteOut() {
  if (failed_) return false;
  // After a failure nothing more is written: whatever follows would fail
  // the same way. Without a put area every later write comes here.
  failed_ = !WriteAll(fd_, std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
  if (failed_) {
    setp(nullptr, nullptr);
  } else {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  return !failed_;
}

}  // namespace quelmar
