/*
 * Serves several descriptors as one stream buffer. underflow refills from the current descriptor,
 * and when a read returns zero bytes CloseCurrent moves on to the next. OpenInputFiles yields
 * descriptors in the order of the names, as the constructor pairs them. Reading, closing and
 * CurrentFile share current_, which only grows.
 */
#include "console/file_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/platform.hpp"
#include "console/process_signals.hpp"

namespace quelmar {

ChainedInput::ChainedInput(std::vector<int> fds, std::vector<std::string> names)
    : fds_(std::move(fds)), names_(std::move(names)) {
  // Missing names become "-" and surplus ones are dropped, so that CurrentFile can index names_ by
  // descriptor.
  names_.resize(fds_.size(), "-");
  for (const int fd : fds_) typed_.push_back(IsTerminal(fd));
}

ChainedInput::~ChainedInput() {
  while (current_ < fds_.size()) CloseCurrent();
}

void ChainedInput::CloseCurrent() {
  if (fds_[current_] != STDIN_FILENO) close(fds_[current_]);
  ++current_;
  atLineStart_ = true;
  endSupplied_ = false;
}

InputFile ChainedInput::CurrentFile() const {
  // Past the last file the input has ended; its lines were the last file's.
  if (fds_.empty()) return InputFile{0, "-", false};
  const std::size_t i = current_ < fds_.size() ? current_ : fds_.size() - 1;
  return InputFile{i, names_[i], typed_[i]};
}

ChainedInput::int_type ChainedInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  while (current_ < fds_.size()) {
    // The supplied line end has been consumed by now, or the test of gptr() above would have
    // returned it.
    if (endSupplied_) {
      CloseCurrent();
      continue;
    }
    switch (WaitUntilReadable(fds_[current_])) {
      case WaitResult::Readable: break;
      case WaitResult::Interrupted: continue;
      case WaitResult::Stopped:
      case WaitResult::Failed: return traits_type::eof();
    }
    const ssize_t n = read(fds_[current_], buffer_.data(), buffer_.size());
    // Going round waits again, and so notices a request to stop.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return traits_type::eof();
    if (n == 0) {
      // The file has ended and is not read again (a terminal would wait
      // for more); a last line without its line end gets one first.
      if (atLineStart_) {
        CloseCurrent();
        continue;
      }
      buffer_[0] = '\n';
      endSupplied_ = true;
      setg(buffer_.data(), buffer_.data(), buffer_.data() + 1);
      return traits_type::to_int_type(*gptr());
    }
    // Across reads only the newest last byte counts: a file ending in "A\nB" leaves this false,
    // and its end then yields one '\n'.
    atLineStart_ = buffer_[static_cast<std::size_t>(n - 1)] == '\n';
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(*gptr());
  }
  return traits_type::eof();
}

std::variant<std::vector<int>, UnreadableFile> OpenInputFiles(
    const std::vector<std::string>& names) {
  std::vector<int> fds;
  const auto fail = [&fds](const std::string& name, int error) {
    for (const int fd : fds) {
      if (fd != STDIN_FILENO) close(fd);
    }
    return UnreadableFile{name, error};
  };
  for (const std::string& name : names) {
    if (name == "-") {
      fds.push_back(STDIN_FILENO);
      continue;
    }
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(name, errno);
    // Stored before the checks below, so that fail closes this descriptor too.
    fds.push_back(fd);
    // A folder opens, but its reads fail.
    struct stat info {};
    // errno is copied into the argument before fail closes anything, which could change it.
    if (fstat(fd, &info) != 0) return fail(name, errno);
    if (S_ISDIR(info.st_mode)) return fail(name, EISDIR);
    if (!S_ISREG(info.st_mode)) ReadInOrder(fd);
  }
  return fds;
}

}  // namespace quelmar
