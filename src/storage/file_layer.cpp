// SYSTEM: the file layer.
#include "storage/file_layer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "base/characters.hpp"
#include "base/float_text.hpp"
#include "base/platform.hpp"
#include "base/session.hpp"
#include "workspace/number_format.hpp"

// The WebAssembly build's library has no renameat2; Linux's value.
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace quelmar {
namespace {

// ---------------------------------------------------------------------------
// The real file system.

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The longest chain of symbolic links followed, as the kernel's own limit.
constexpr int kMaxLinks = 40;

// The name a chain of symbolic links ends at: each link is replaced by its
// target, taken from the link's own folder when it is relative, up to a
// name that is not a link (or leads nowhere yet). Empty for a chain that is
// too long (a loop) or a link that cannot be read.
std::string FollowLinks(std::string path) {
  for (int followed = 0;; ++followed) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    if (followed == kMaxLinks) return {};
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(path, error).string();
    if (error || target.empty()) return {};
    path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opening is the honest test of access rights: it sees every kind of
// permission (and a privileged user's). O_NONBLOCK keeps a check from
// waiting on a pipe; nothing is truncated or created.
bool OpensFor(const std::string& path, int access) {
  const int fd = open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

struct WriteTarget {
  bool possible = false;
  std::string folder;  // where the file is replaced or created
  std::string last;    // its name in that folder
  bool existed = false;
  struct stat old {};  // the replaced file: owner, group, access rights
};

// Whether the text for `name` can be written to a new file in its target's
// folder and then take the target's place. A symbolic link, even one that
// leads nowhere yet, is written through: the file at the end of the chain
// is the one replaced or created, and the links stay as they are.
WriteTarget ExamineWriteTarget(const std::string& name) {
  WriteTarget target;
  const std::string path = FollowLinks(name);
  if (path.empty()) return target;
  target.folder = FolderOf(path);
  target.last = LastComponent(path);
  if (target.last.empty() || target.last == "." || target.last == "..") return target;
  if (lstat(path.c_str(), &target.old) == 0) {
    // Only a regular file is replaced: a folder or a device never is, and a
    // file its owner made read-only stays protected.
    if (!S_ISREG(target.old.st_mode) || !OpensFor(path, O_WRONLY)) return target;
    target.existed = true;
  } else if (errno != ENOENT) {
    return target;
  }
  struct stat folderInfo {};
  if (stat(target.folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
    return target;
  }
  if (faccessat(AT_FDCWD, target.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return target;
  if (target.existed && (folderInfo.st_mode & S_ISVTX) != 0) {
    // In a sticky folder only the owner of a file (or of the folder) may
    // rename over it.
    const uid_t user = geteuid();
    if (user != 0 && target.old.st_uid != user && folderInfo.st_uid != user) return target;
  }
  target.possible = true;
  return target;
}

// A hidden name beside the target; the process id and a counter keep it
// apart from any other.
std::string HiddenName(const std::string& last) {
  static unsigned count = 0;
  return "." + last + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(++count);
}

// Whether name is one HiddenName gives for last: "." last ".tmp" digits
// "-" digits, and nothing else.
bool IsHiddenNameOf(std::string_view name, const std::string& last) {
  const std::string prefix = "." + last + ".tmp";
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  const std::size_t dash = name.find('-');
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
  };
  return dash != std::string_view::npos && digits(name.substr(0, dash)) &&
         digits(name.substr(dash + 1));
}

// Whether name in the folder still leads to the open file fd.
bool StillNamed(int fd, int folder, const std::string& name) {
  struct stat held {};
  struct stat named {};
  return fstat(fd, &held) == 0 &&
         fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named);
}

// A writer's lock on its file, held until the file is closed, says that
// the writer lives. It waits only while a cleaner holds the file, which
// is a moment. Where the file system has no locks, a cleaner cannot lock
// the file either, so it stays safe without one.
void HoldLock(int fd) {
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

// Whether a lock tells a live writer's file from a leftover. The
// WebAssembly build's library only pretends to lock, so there a cleaner
// could take the file of a writer at work in another run.
#ifdef __EMSCRIPTEN__
constexpr bool kLocksTell = false;
#else
constexpr bool kLocksTell = true;
#endif

// Removes the hidden files of last in the folder that a killed writer
// left: those no live writer holds locked. What is removed is the very
// file locked, and only a regular file. Where locks tell nothing, every
// leftover stays.
void RemoveLeftovers(SystemCalls& calls, int folder, const std::string& last) {
  if (!kLocksTell) return;
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;  // a folder that may not be read keeps its leftovers
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return;
  }
  std::vector<std::string> leftovers;
  while (const dirent* entry = readdir(dir)) {
    if (IsHiddenNameOf(entry->d_name, last)) leftovers.emplace_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : leftovers) {
    // Nothing but a regular file is even opened: opening a device may act.
    struct stat named {};
    const bool regular = fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISREG(named.st_mode);
    if (!regular) continue;
    constexpr int kHow = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = openat(folder, name.c_str(), O_RDONLY | kHow);
    if (fd < 0 && errno == EACCES) fd = openat(folder, name.c_str(), O_WRONLY | kHow);
    if (fd < 0) continue;
    struct stat info {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        StillNamed(fd, folder, name)) {
      calls.UnlinkAt(folder, name.c_str());
    }
    close(fd);
  }
}

// A new, empty file under a fresh hidden name in the folder (set in name),
// locked; -1 when none can be made.
int CreateHidden(SystemCalls& calls, int folder, const std::string& last, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = HiddenName(last);
    const int fd = calls.OpenAt(folder, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno != EEXIST) break;
      continue;
    }
    HoldLock(fd);
    // A cleaner may have taken the file between its creation and the lock;
    // locked and still under its name, it is safe from every cleaner.
    if (StillNamed(fd, folder, name)) return fd;
    close(fd);
  }
  name.clear();
  return -1;
}

// An unnamed file, open for reading and writing (read again only if it
// must be copied) and locked, in the folder; -1 when the platform cannot
// make one or refused it.
int CreateUnnamed(SystemCalls& calls, int folder) {
  // Not in the WebAssembly build: its files are not the kernel's, and a
  // name could not be given through /proc.
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
  const int fd = calls.OpenAt(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) HoldLock(fd);
  return fd;
#else
  (void)calls;
  (void)folder;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Gives the unnamed file fd the name `name` in the folder; on failure errno
// says why (EEXIST: the name is taken). Through /proc, which any user may;
// where /proc is missing, AT_EMPTY_PATH, which needs a privilege on older
// kernels.
bool LinkAs(SystemCalls& calls, int fd, int folder, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (calls.LinkAt(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  if (errno != ENOENT) return false;
  return calls.LinkAt(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Whether fd's text is on disk; a file system that cannot sync (EINVAL)
// has nothing more to give.
bool Synced(SystemCalls& calls, int fd) { return calls.Fsync(fd) == 0 || errno == EINVAL; }

// All of from's text, from its start, appended to to.
bool CopyText(int from, int to) {
  std::array<char, 1 << 16> piece;
  for (off_t at = 0;;) {
    const ssize_t n = pread(from, piece.data(), piece.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    at += n;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(to, piece.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

// The replaced file's owner and group go to the new text where this
// process may give them (a privileged one may; others at most a group of
// their own; EPERM is no failure), and so do its access rights, last,
// since a change of owner clears the set-id bits.
void KeepOwnerAndRights(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    const bool groupGiven = fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    (void)groupGiven;
  }
  (void)fchmod(fd, old.st_mode & 0777);
}

// Catchable signals wait while a written file takes its place, so that
// none ends the program between a link and the rename that follows it.
// (SIGKILL cannot wait; that instant is the only one in which a kill can
// leave the new text under a hidden name.)
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A channel being read, through a buffer that the reader fills a piece at
// a time; what differs between readers is only how a piece is read.
class PieceChannel : public FileChannel {
 public:
  int ReadCharacter() override {
    if (next_ == filled_ && !Refill()) return failed_ ? kReadFailure : kEndOfFile;
    return static_cast<unsigned char>(buffer_[next_++]);
  }
  int ReadSome(char* into, int size) override {
    if (next_ == filled_ && !Refill()) return failed_ ? kReadFailure : kEndOfFile;
    const std::size_t n = std::min(static_cast<std::size_t>(size), filled_ - next_);
    std::memcpy(into, buffer_.data() + next_, n);
    next_ += n;
    return static_cast<int>(n);
  }
  bool Write(std::string_view) override { return false; }

 protected:
  PieceChannel(int fd, std::size_t piece) : fd_(fd), buffer_(piece) {}
  // Reads the next piece into buffer_: how many characters (0 at the end)
  // or -1 when the read failed; last is set when nothing can follow.
  virtual ssize_t ReadPiece(bool& last) = 0;

  int fd_;  // -1 once closed
  std::vector<char> buffer_;

 private:
  bool Refill() {
    if (fd_ < 0 || ended_ || failed_) {
      failed_ = failed_ || fd_ < 0;
      return false;
    }
    const ssize_t n = ReadPiece(ended_);
    if (n < 0) {
      failed_ = true;
      return false;
    }
    next_ = 0;
    filled_ = static_cast<std::size_t>(n);
    return n > 0;
  }

  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// A file being read, taken in as large pieces as it has: a file of the
// size its status gave at the open is read by one call. A shorter answer
// than asked for, once that size is reached, is its end.
class ReadChannel : public PieceChannel {
 public:
  ReadChannel(int fd, off_t size)
      : PieceChannel(fd, static_cast<std::size_t>(std::clamp<off_t>(size + 1, 1, kLargestPiece))),
        size_(size) {}
  ~ReadChannel() override { Discard(); }

  bool Close() override {
    if (fd_ < 0) return false;
    const bool ok = close(fd_) == 0;
    fd_ = -1;
    return ok;
  }
  void Discard() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  static constexpr off_t kLargestPiece = 1 << 20;

  ssize_t ReadPiece(bool& last) override {
    ssize_t n = 0;
    do {
      n = read(fd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return n;
    total_ += n;
    last = static_cast<std::size_t>(n) < buffer_.size() && total_ >= size_;
    return n;
  }

  off_t size_;
  off_t total_ = 0;
};

// A FIFO, a pipe or standard input, read as its writer delivers. Each read
// first waits for input, the only place where the catchable signals get
// through, so that a stop signal coming at any moment (before the wait as
// well) ends it: the stop check and the wait cannot miss one another.
class StreamChannel : public PieceChannel {
 public:
  StreamChannel(int fd, bool owned, bool (*stop)())
      : PieceChannel(fd, kPiece), owned_(owned), stop_(stop) {}
  ~StreamChannel() override { Discard(); }

  bool Close() override {
    const bool ok = fd_ < 0 || !owned_ || close(fd_) == 0;
    fd_ = -1;
    return ok;
  }
  void Discard() override { (void)Close(); }

 private:
  static constexpr std::size_t kPiece = 1 << 16;

  ssize_t ReadPiece(bool& last) override {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    ssize_t n = -1;
    for (;;) {
      if (stop_ != nullptr && stop_()) break;
      if (WaitForInput(fd_, &previous) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      n = read(fd_, buffer_.data(), buffer_.size());
      // Another reader of the same pipe may have taken what woke this one.
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      break;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    last = n == 0;
    return n;
  }

  bool owned_;
  bool (*stop_)();
};

// A file being written: unnamed until a successful close links it into
// its folder, or, where the platform cannot make unnamed files, under a
// hidden name from the start. The target's name changes only by that one
// link (when nothing has the name yet) or by one rename, so it always
// leads to the old text or to the whole new one; a kill or a crash leaves
// no unnamed file behind, and every failure removes a hidden one. A
// hidden file is locked from its creation (or an unnamed one before it
// gets its name) to the rename.
class WriteChannel : public FileChannel {
 public:
  struct Target {
    int folder;            // the target's folder, held open until the close
    std::string last;      // the name the file takes in the folder
    bool createOnly;       // never replace a file of that name
    std::optional<struct stat> old;  // the replaced file, when there is one
  };

  WriteChannel(std::FILE* file, std::string hidden, Target target,
               std::shared_ptr<SystemCalls> calls)
      : file_(file),
        hidden_(std::move(hidden)),
        target_(std::move(target)),
        calls_(std::move(calls)) {}
  ~WriteChannel() override { Discard(); }
  WriteChannel(const WriteChannel&) = delete;
  WriteChannel& operator=(const WriteChannel&) = delete;

  int ReadCharacter() override { return kReadFailure; }
  bool Write(std::string_view text) override {
    if (file_ == nullptr) return false;
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
  }
  bool Close() override { return CloseUnless(nullptr); }
  bool CloseUnless(bool (*abandon)()) override {
    if (file_ == nullptr) return false;
    // On disk before it takes the target's place, so a crash leaves the
    // old text or the whole new one.
    bool ok = std::fflush(file_) == 0 && Synced(*calls_, fileno(file_));
    {
      // Nothing between the link and the rename: an unnamed file gets its
      // hidden name only for that instant. A stop asked for before this
      // point is seen here; one asked for later waits until the file is in
      // place.
      const SignalsHeld held;
      if (ok && abandon != nullptr && abandon()) ok = false;
      if (ok) ok = Place();
      if (!ok && !hidden_.empty()) calls_->UnlinkAt(target_.folder, hidden_.c_str());
    }
    // The text is flushed and on disk already: closing cannot lose it.
    std::fclose(file_);
    file_ = nullptr;
    CloseRest();
    return ok;
  }
  void Discard() override {
    if (file_ != nullptr) {
      std::fclose(file_);
      file_ = nullptr;
      if (!hidden_.empty()) calls_->UnlinkAt(target_.folder, hidden_.c_str());
    }
    CloseRest();
  }
  bool NameTaken() const override { return nameTaken_; }

 private:
  // Gives the complete file the target's name; false when it could not,
  // with nameTaken_ set when that was because the name was taken.
  bool Place() {
    if (hidden_.empty()) {
      // Straight under the target's name when nothing has it yet.
      const int fd = fileno(file_);
      if (LinkAs(*calls_, fd, target_.folder, target_.last)) return true;
      if (errno == EEXIST && target_.createOnly) {
        nameTaken_ = true;
        return false;
      }
      // Else under a hidden name, for the rename; an unnamed file that
      // cannot be linked at all is copied to a hidden file.
      const bool linked = errno == EEXIST && LinkHidden(fd);
      if (!linked && !CopyToHidden(fd)) return false;
    }
    if (!target_.createOnly) {
      return calls_->RenameAt(target_.folder, hidden_.c_str(), target_.last.c_str(), 0) == 0;
    }
    if (calls_->RenameAt(target_.folder, hidden_.c_str(), target_.last.c_str(),
                         RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system that cannot rename without replacing: a second
      // link, which never replaces, and then the hidden name goes.
      if (calls_->LinkAt(target_.folder, hidden_.c_str(), target_.folder, target_.last.c_str(),
                         0) == 0) {
        calls_->UnlinkAt(target_.folder, hidden_.c_str());
        hidden_.clear();
        return true;
      }
    }
    nameTaken_ = errno == EEXIST;
    return false;
  }

  // The unnamed file fd under a fresh hidden name.
  bool LinkHidden(int fd) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = HiddenName(target_.last);
      if (LinkAs(*calls_, fd, target_.folder, name)) {
        hidden_ = std::move(name);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  // A copy of the unnamed file fd in a new hidden file (locked, with the
  // replaced file's owner and rights, on disk), which takes its place.
  bool CopyToHidden(int fd) {
    copy_ = CreateHidden(*calls_, target_.folder, target_.last, hidden_);
    if (copy_ < 0) return false;
    if (target_.old) KeepOwnerAndRights(copy_, *target_.old);
    return CopyText(fd, copy_) && Synced(*calls_, copy_);
  }

  void CloseRest() {
    if (copy_ >= 0) close(copy_);
    copy_ = -1;
    if (target_.folder >= 0) close(target_.folder);
    target_.folder = -1;
  }

  std::FILE* file_;     // null once closed or discarded
  std::string hidden_;  // the file's hidden name, if it has one
  Target target_;
  std::shared_ptr<SystemCalls> calls_;
  int copy_ = -1;  // the hidden copy of an unnamed file that could not be linked
  bool nameTaken_ = false;
};

class RealFileSystem : public FileSystem {
 public:
  RealFileSystem(WrittenFiles written, std::shared_ptr<SystemCalls> calls)
      : written_(written), calls_(std::move(calls)) {}

  FileStatus Check(const std::string& name) override {
    FileStatus status = CheckForReading(name);
    if (status.validName) status.writable = ExamineWriteTarget(name).possible;
    return status;
  }

  // Without the examination of the write target, which a reader does not
  // need and which costs several status queries and an open.
  FileStatus CheckForReading(const std::string& name) override {
    FileStatus status;
    status.validName = IsAcceptableFileName(name);
    if (!status.validName) return status;
    struct stat info {};
    const bool found = stat(name.c_str(), &info) == 0;
    status.exists = found || errno == EACCES;
    status.readable = found && S_ISREG(info.st_mode) && OpensFor(name, O_RDONLY);
    return status;
  }

  std::unique_ptr<FileChannel> OpenForReading(const std::string& name) override {
    if (!IsAcceptableFileName(name)) return nullptr;
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd);
      return nullptr;
    }
    return std::make_unique<ReadChannel>(fd, info.st_size);
  }

  std::unique_ptr<FileChannel> OpenStreamForReading(const std::string& name,
                                                    bool (*stop)()) override {
    if (!IsAcceptableFileName(name)) return nullptr;
    // Without O_NONBLOCK the open of a FIFO would wait for its writer where
    // no stop signal could end the wait; a read waits instead, for input.
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      return std::make_unique<ReadChannel>(fd, info.st_size);
    }
    if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
      ReadInOrder(fd);
      return std::make_unique<StreamChannel>(fd, true, stop);
    }
    close(fd);
    return nullptr;
  }

  std::unique_ptr<FileChannel> OpenStandardInput(bool (*stop)()) override {
    // Its open file may be shared with other processes, so its flags stay
    // as they are; a read follows a wait that found text, and never waits.
    return std::make_unique<StreamChannel>(STDIN_FILENO, false, stop);
  }

  std::unique_ptr<FileChannel> OpenForWriting(const std::string& name) override {
    return Open(name, false);
  }
  std::unique_ptr<FileChannel> OpenForCreating(const std::string& name) override {
    return Open(name, true);
  }

  bool SameTarget(const std::string& a, const std::string& b) override {
    if (!IsAcceptableFileName(a) || !IsAcceptableFileName(b)) return false;
    const std::string pathA = FollowLinks(a);
    const std::string pathB = FollowLinks(b);
    if (pathA.empty() || pathB.empty()) return false;
    struct stat fileA {};
    struct stat fileB {};
    if (stat(pathA.c_str(), &fileA) == 0 && stat(pathB.c_str(), &fileB) == 0) {
      return SameFile(fileA, fileB);
    }
    // A file that does not exist yet: the same name in the same folder.
    struct stat folderA {};
    struct stat folderB {};
    return LastComponent(pathA) == LastComponent(pathB) &&
           stat(FolderOf(pathA).c_str(), &folderA) == 0 &&
           stat(FolderOf(pathB).c_str(), &folderB) == 0 && SameFile(folderA, folderB);
  }

 private:
  // A folder is opened only to make files in it, which needs no right to
  // read it.
#ifdef O_PATH
  static constexpr int kFolderAccess = O_PATH;
#else
  static constexpr int kFolderAccess = O_RDONLY;
#endif

  std::unique_ptr<FileChannel> Open(const std::string& name, bool createOnly) {
    if (!IsAcceptableFileName(name)) return nullptr;
    const WriteTarget target = ExamineWriteTarget(name);
    if (!target.possible) return nullptr;
    // The new file is made in the target's folder, so that taking the
    // target's place stays within one file system; the folder is held, so
    // that it is the same folder at the close.
    const int folder = open(target.folder.c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return nullptr;
    RemoveLeftovers(*calls_, folder, target.last);
    std::string hidden;
    // Whatever keeps an unnamed file from being made, a hidden one may be.
    int fd = written_ == WrittenFiles::UnnamedWherePossible ? CreateUnnamed(*calls_, folder) : -1;
    if (fd < 0) fd = CreateHidden(*calls_, folder, target.last, hidden);
    if (fd < 0) {
      close(folder);
      return nullptr;
    }
    // A new file gets the usual rights of the user's umask; one that
    // replaces another takes over what it can of that one's.
    if (target.existed) KeepOwnerAndRights(fd, target.old);
    std::FILE* file = fdopen(fd, "w");
    if (file == nullptr) {
      close(fd);
      if (!hidden.empty()) calls_->UnlinkAt(folder, hidden.c_str());
      close(folder);
      return nullptr;
    }
    std::optional<struct stat> old;
    if (target.existed) old = target.old;
    return std::make_unique<WriteChannel>(
        file, std::move(hidden), WriteChannel::Target{folder, target.last, createOnly, old},
        calls_);
  }

  WrittenFiles written_;
  std::shared_ptr<SystemCalls> calls_;
};

// ---------------------------------------------------------------------------
// Items.

// What separates numbers in a data file; a CR of a CR-LF line end is one.
bool IsItemSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}


ReadOutcome SkipItemSpace(TextFile& file) {
  for (;;) {
    const int c = file.Peek();
    if (c == kEndOfFile) return ReadOutcome::FileEnded;
    if (c == kReadFailure) return ReadOutcome::Failed;
    if (!IsItemSpace(c)) return ReadOutcome::Done;
    file.Advance();
  }
}

// A number must end where a separator or the end of the file begins, so
// that "12X" or "2.5" is not taken for the integer 12 or 2.
ReadOutcome CheckItemEnd(TextFile& file) {
  const int c = file.Peek();
  if (c == kReadFailure) return ReadOutcome::Failed;
  if (c == kEndOfFile || IsItemSpace(c)) return ReadOutcome::Done;
  return ReadOutcome::Illegal;
}

bool AtLineEnd(TextFile& file) {
  const int c = file.Peek();
  return c == '\n' || (c == '\r' && file.Peek(1) == '\n');
}

void PassLineEnd(TextFile& file) {
  if (file.Peek() == '\r') file.Advance();
  file.Advance();
}

constexpr std::size_t kMaxRealText = 400;
constexpr long kExponentCap = 100000;  // far beyond any float, far below overflow

}  // namespace

bool IsAcceptableFileName(std::string_view name) {
  if (name.empty() || name.back() == '/') return false;
  for (const char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  const std::size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return last != "." && last != "..";
}

int SystemCalls::OpenAt(int folder, const char* name, int flags, unsigned mode) {
  return openat(folder, name, flags, static_cast<mode_t>(mode));
}

#ifdef __EMSCRIPTEN__

namespace {

// Under node, node's own file functions for what emscripten's library
// leaves out (a hard link) or only pretends (a sync), on the node file
// behind each descriptor. 0 when done, else the errno value; -1 where
// there is no node (a page), -2 for an error without an errno value.
EM_JS(int, NodeLinkAt, (int fromFolder, const char* from, int toFolder, const char* to), {
  if (typeof process === 'undefined' || !process.versions || !process.versions.node) return -1;
  var at = function(folder, name) {
    return (folder === -100 ? '.' : FS.getStream(folder).path) + '/' + UTF8ToString(name);
  };
  try {
    require('fs').linkSync(at(fromFolder, from), at(toFolder, to));
    return 0;
  } catch (e) {
    return (typeof ERRNO_CODES !== 'undefined' && ERRNO_CODES[e.code]) || -2;
  }
});

EM_JS(int, NodeFsync, (int fd), {
  if (typeof process === 'undefined' || !process.versions || !process.versions.node) return -1;
  try {
    require('fs').fsyncSync(FS.getStream(fd).nfd);
    return 0;
  } catch (e) {
    return (typeof ERRNO_CODES !== 'undefined' && ERRNO_CODES[e.code]) || -2;
  }
});

int NodeResult(int result, int withoutNode) {
  if (result == 0) return 0;
  errno = result == -1 ? withoutNode : result == -2 ? EIO : result;
  return -1;
}

}  // namespace

// Emscripten's library makes no hard links: node makes them (a rename
// that must not replace is one, and the removal of the hidden name).
int SystemCalls::LinkAt(int fromFolder, const char* from, int toFolder, const char* to,
                        int flags) {
  if (flags != 0) {
    errno = ENOSYS;
    return -1;
  }
  return NodeResult(NodeLinkAt(fromFolder, from, toFolder, to), EMLINK);
}

// Nor a rename that never replaces: the caller links instead.
int SystemCalls::RenameAt(int folder, const char* from, const char* to, unsigned flags) {
  if (flags == 0) return renameat(folder, from, folder, to);
  errno = ENOSYS;
  return -1;
}

// Its fsync returns at once, whether or not the text is on disk.
int SystemCalls::Fsync(int fd) {
  const int result = NodeFsync(fd);
  return result == -1 ? fsync(fd) : NodeResult(result, 0);
}

#else

int SystemCalls::LinkAt(int fromFolder, const char* from, int toFolder, const char* to,
                        int flags) {
  return linkat(fromFolder, from, toFolder, to, flags);
}

int SystemCalls::RenameAt(int folder, const char* from, const char* to, unsigned flags) {
  if (flags == 0) return renameat(folder, from, folder, to);
  return renameat2(folder, from, folder, to, flags);
}

int SystemCalls::Fsync(int fd) { return fsync(fd); }

#endif

int SystemCalls::UnlinkAt(int folder, const char* name) { return unlinkat(folder, name, 0); }

std::unique_ptr<FileSystem> MakeRealFileSystem(WrittenFiles written,
                                               std::shared_ptr<SystemCalls> calls) {
  if (!calls) calls = std::make_shared<SystemCalls>();
  return std::make_unique<RealFileSystem>(written, std::move(calls));
}

// ---------------------------------------------------------------------------
// The layer's interface.

FileStatus FileCheck(FileSystem& fs, const FileName& name) {
  return fs.Check(name.Trimmed());
}

FileStatus FileCheck(Session& s, const FileName& name) { return FileCheck(*s.fileSystem, name); }

FileStatus FileCheckForReading(Session& s, const FileName& name) {
  return s.fileSystem->CheckForReading(name.Trimmed());
}

std::unique_ptr<TextFile> OpenForReading(FileSystem& fs, const FileName& name) {
  std::string trimmed = name.Trimmed();
  std::unique_ptr<FileChannel> channel = fs.OpenForReading(trimmed);
  if (!channel) return nullptr;
  return std::make_unique<TextFile>(std::move(channel), TextFile::Mode::Reading,
                                    std::move(trimmed));
}

std::unique_ptr<TextFile> OpenForReading(Session& s, const FileName& name) {
  return OpenForReading(*s.fileSystem, name);
}

std::unique_ptr<TextFile> OpenForWriting(FileSystem& fs, const FileName& name) {
  std::string trimmed = name.Trimmed();
  std::unique_ptr<FileChannel> channel = fs.OpenForWriting(trimmed);
  if (!channel) return nullptr;
  return std::make_unique<TextFile>(std::move(channel), TextFile::Mode::Writing,
                                    std::move(trimmed));
}

std::unique_ptr<TextFile> OpenForWriting(Session& s, const FileName& name) {
  return OpenForWriting(*s.fileSystem, name);
}

bool CloseFile(std::unique_ptr<TextFile>& file) {
  if (!file) return true;
  const bool ok = file->Close();
  file.reset();
  return ok;
}

bool WriteFileItem(TextFile& file, Int16 value) {
  std::string text = std::to_string(value);
  text.insert(0, 14 - text.size(), ' ');
  return file.Put(text);
}

bool WriteFileItem(TextFile& file, Real value) {
  return file.Put(FormatSevenDigitScientific(value));
}

bool WriteFileItem(TextFile& file, char value) { return file.Put(std::string_view(&value, 1)); }

bool EndFileLine(TextFile& file) { return file.Put("\n"); }

ReadOutcome ReadFileItem(TextFile& file, Int16& value) {
  if (const ReadOutcome skipped = SkipItemSpace(file); skipped != ReadOutcome::Done) return skipped;
  bool negative = false;
  if (file.Peek() == '+' || file.Peek() == '-') {
    negative = file.Peek() == '-';
    file.Advance();
  }
  long magnitude = 0;
  int digits = 0;
  for (int c = file.Peek(); IsDigit(c); c = file.Peek()) {
    // Held just above the largest magnitude, however many digits follow.
    magnitude = std::min(magnitude * 10 + (c - '0'), 32768L);
    ++digits;
    file.Advance();
  }
  if (file.Peek() == kReadFailure) return ReadOutcome::Failed;
  if (digits == 0) return ReadOutcome::Illegal;
  if (const ReadOutcome end = CheckItemEnd(file); end != ReadOutcome::Done) return end;
  if (magnitude > 32767) return ReadOutcome::Illegal;
  value = static_cast<Int16>(negative ? -magnitude : magnitude);
  return ReadOutcome::Done;
}

ReadOutcome ReadFileItem(TextFile& file, Real& value) {
  if (const ReadOutcome skipped = SkipItemSpace(file); skipped != ReadOutcome::Done) return skipped;
  bool negative = false;
  if (file.Peek() == '+' || file.Peek() == '-') {
    negative = file.Peek() == '-';
    file.Advance();
  }
  // The words the writer gives the values beyond the reals, so that an
  // infinity or a NaN written to a file comes back as it went out.
  if (file.Peek() == 'I' || file.Peek() == 'N') {
    const std::string_view word = file.Peek() == 'I' ? "Inf" : "NaN";
    for (const char expected : word) {
      if (file.Peek() == kReadFailure) return ReadOutcome::Failed;
      if (file.Peek() != expected) return ReadOutcome::Illegal;
      file.Advance();
    }
    if (const ReadOutcome end = CheckItemEnd(file); end != ReadOutcome::Done) return end;
    if (word == "NaN") {
      value = std::numeric_limits<Real>::quiet_NaN();
    } else {
      value = negative ? -std::numeric_limits<Real>::infinity()
                       : std::numeric_limits<Real>::infinity();
    }
    return ReadOutcome::Done;
  }
  // The mantissa as written, and where its first non-zero digit stands,
  // which tells an overflow from an underflow.
  // Room for the longest mantissa, "e" and a capped exponent.
  std::array<char, kMaxRealText + 16> text;
  std::size_t length = 0;
  bool inFraction = false;
  long integerDigits = 0;
  long fractionDigits = 0;
  long firstIntegerIndex = -1;    // 0-based among the integer digits
  long firstFractionPosition = 0;  // 1-based among the fraction digits
  for (;;) {
    const int c = file.Peek();
    if (IsDigit(c)) {
      const bool first = c != '0' && firstIntegerIndex < 0 && firstFractionPosition == 0;
      if (inFraction) {
        ++fractionDigits;
        if (first) firstFractionPosition = fractionDigits;
      } else {
        if (first) firstIntegerIndex = integerDigits;
        ++integerDigits;
      }
    } else if (c == '.' && !inFraction) {
      inFraction = true;
    } else {
      break;
    }
    if (length >= kMaxRealText) return ReadOutcome::Illegal;
    text[length++] = static_cast<char>(c);
    file.Advance();
  }
  if (file.Peek() == kReadFailure) return ReadOutcome::Failed;
  if (integerDigits + fractionDigits == 0) return ReadOutcome::Illegal;
  const long leadPower = firstIntegerIndex >= 0 ? integerDigits - 1 - firstIntegerIndex
                                                : -firstFractionPosition;
  long exponent = 0;
  if (file.Peek() == 'E' || file.Peek() == 'e') {
    file.Advance();
    bool exponentNegative = false;
    if (file.Peek() == '+' || file.Peek() == '-') {
      exponentNegative = file.Peek() == '-';
      file.Advance();
    }
    int exponentDigits = 0;
    for (int c = file.Peek(); IsDigit(c); c = file.Peek()) {
      exponent = std::min(exponent * 10 + (c - '0'), kExponentCap);
      ++exponentDigits;
      file.Advance();
    }
    if (file.Peek() == kReadFailure) return ReadOutcome::Failed;
    if (exponentDigits == 0) return ReadOutcome::Illegal;
    if (exponentNegative) exponent = -exponent;
    text[length++] = 'e';
    length = static_cast<std::size_t>(
        std::to_chars(text.data() + length, text.data() + text.size(), exponent).ptr -
        text.data());
  }
  if (const ReadOutcome end = CheckItemEnd(file); end != ReadOutcome::Done) return end;

  Real result = 0.0f;
  const char* const textEnd = text.data() + length;
  const auto [ptr, ec] = ParseFloat(text.data(), textEnd, result);
  if (ec == std::errc::result_out_of_range) {
    if (leadPower + exponent >= 0) return ReadOutcome::Illegal;  // too large for a float
    result = 0.0f;  // too small: the nearest float is zero
  } else if (ec != std::errc() || ptr != textEnd) {
    return ReadOutcome::Illegal;
  }
  value = negative ? -result : result;
  return ReadOutcome::Done;
}

ReadOutcome ReadFileItem(TextFile& file, char& value) {
  int c = file.Peek();
  if (c == kReadFailure || (c == '\r' && file.Peek(1) == kReadFailure)) return ReadOutcome::Failed;
  if (AtLineEnd(file)) {
    PassLineEnd(file);
    c = file.Peek();
    if (c == kReadFailure || (c == '\r' && file.Peek(1) == kReadFailure)) return ReadOutcome::Failed;
    if (AtLineEnd(file)) {
      // An empty line holds no character: it reads as a blank.
      PassLineEnd(file);
      value = ' ';
      return ReadOutcome::Done;
    }
  }
  if (c == kEndOfFile) return ReadOutcome::FileEnded;
  value = static_cast<char>(c);
  file.Advance();
  return ReadOutcome::Done;
}

ReadOutcome ReadFileLine(TextFile& file, std::string& line) {
  line.clear();
  int c = file.Peek();
  if (c == kEndOfFile) return ReadOutcome::FileEnded;
  for (;; c = file.Peek()) {
    if (c == kReadFailure) return ReadOutcome::Failed;
    if (c == kEndOfFile) return ReadOutcome::Done;  // a last line without a line end
    if (c == '\n') {
      file.Advance();
      return ReadOutcome::Done;
    }
    if (c == '\r') {
      const int next = file.Peek(1);
      if (next == kReadFailure) return ReadOutcome::Failed;
      if (next == '\n') {
        PassLineEnd(file);
        return ReadOutcome::Done;
      }
    }
    line.push_back(static_cast<char>(c));
    file.Advance();
  }
}

ReadOutcome ReadFileLineUpTo(TextFile& file, std::string& line, std::size_t most) {
  line.clear();
  int c = file.Peek();
  if (c == kEndOfFile) return ReadOutcome::FileEnded;
  for (;; c = file.Peek()) {
    if (c == kReadFailure) return ReadOutcome::Failed;
    if (c == kEndOfFile) return ReadOutcome::Done;
    if (c == '\n') {
      file.Advance();
      return ReadOutcome::Done;
    }
    if (c == '\r') {
      const int next = file.Peek(1);
      if (next == kReadFailure) return ReadOutcome::Failed;
      if (next == '\n') {
        PassLineEnd(file);
        return ReadOutcome::Done;
      }
    }
    // Only now is it known that the line goes on past the bound.
    if (line.size() == most) return ReadOutcome::Illegal;
    line.push_back(static_cast<char>(c));
    file.Advance();
  }
}

std::unique_ptr<FileChannel> MakeTextChannel(std::string_view text) {
  class TextChannel : public FileChannel {
   public:
    explicit TextChannel(std::string_view text) : text_(text) {}
    int ReadCharacter() override {
      if (text_.empty()) return kEndOfFile;
      const auto c = static_cast<unsigned char>(text_.front());
      text_.remove_prefix(1);
      return c;
    }
    int ReadSome(char* into, int size) override {
      if (text_.empty()) return kEndOfFile;
      const std::size_t n = std::min(static_cast<std::size_t>(size), text_.size());
      std::memcpy(into, text_.data(), n);
      text_.remove_prefix(n);
      return static_cast<int>(n);
    }
    bool Write(std::string_view) override { return false; }
    bool Close() override { return true; }
    void Discard() override {}

   private:
    std::string_view text_;
  };
  return std::make_unique<TextChannel>(text);
}

ReadOutcome SkipFileLine(TextFile& file) {
  int c = file.Peek();
  if (c == kEndOfFile) return ReadOutcome::FileEnded;
  for (;; c = file.Peek()) {
    if (c == kReadFailure) return ReadOutcome::Failed;
    if (c == kEndOfFile) return ReadOutcome::Done;
    if (c == '\n') {
      file.Advance();
      return ReadOutcome::Done;
    }
    if (c == '\r') {
      const int next = file.Peek(1);
      if (next == kReadFailure) return ReadOutcome::Failed;
      if (next == '\n') {
        PassLineEnd(file);
        return ReadOutcome::Done;
      }
    }
    file.Advance();
  }
}

}  // namespace quelmar
