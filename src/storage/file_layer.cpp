// SYSTEM: the file layer.
#include "storage/file_layer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include "interpreter/base/characters.hpp"
#include "interpreter/base/session.hpp"
#include "workspace/number_format.hpp"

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

// Where the text written under `name` finally goes: the file a symbolic
// link leads to, so that replacing keeps the link; otherwise the name.
std::string ResolvedTarget(const std::string& name) {
  struct stat info {};
  if (lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* real = realpath(name.c_str(), nullptr)) {
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
  }
  return name;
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
  std::string path;  // the file to be replaced or created
  bool existed = false;
  mode_t mode = 0;   // its access rights, given to the new text
};

// Whether the text for `name` can be written to a temporary file next to
// its target and then take the target's place.
WriteTarget ExamineWriteTarget(const std::string& name) {
  WriteTarget target;
  target.path = ResolvedTarget(name);
  struct stat info {};
  if (stat(target.path.c_str(), &info) == 0) {
    // Only a regular file is replaced: a folder or a device never is, and a
    // file its owner made read-only stays protected.
    if (!S_ISREG(info.st_mode) || !OpensFor(target.path, O_WRONLY)) return target;
    target.existed = true;
    target.mode = info.st_mode & 0777;
  } else if (errno != ENOENT) {
    return target;
  }
  const std::string folder = FolderOf(target.path);
  struct stat folderInfo {};
  if (stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) return target;
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return target;
  if (target.existed && (folderInfo.st_mode & S_ISVTX) != 0) {
    // In a sticky folder only the owner of a file (or of the folder) may
    // rename over it.
    const uid_t user = geteuid();
    if (user != 0 && info.st_uid != user && folderInfo.st_uid != user) return target;
  }
  target.possible = true;
  return target;
}

class ReadChannel : public FileChannel {
 public:
  explicit ReadChannel(std::FILE* file) : file_(file) {}
  ~ReadChannel() override { Discard(); }

  int ReadCharacter() override {
    if (file_ == nullptr) return kReadFailure;
    const int c = std::getc(file_);
    if (c == EOF) return std::ferror(file_) ? kReadFailure : kEndOfFile;
    return c;
  }
  bool Write(std::string_view) override { return false; }
  bool Close() override {
    if (file_ == nullptr) return false;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }
  void Discard() override {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
  }

 private:
  std::FILE* file_;
};

class WriteChannel : public FileChannel {
 public:
  WriteChannel(std::FILE* file, std::string temporary, std::string target)
      : file_(file), temporary_(std::move(temporary)), target_(std::move(target)) {}
  ~WriteChannel() override { Discard(); }

  int ReadCharacter() override { return kReadFailure; }
  bool Write(std::string_view text) override {
    if (file_ == nullptr) return false;
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
  }
  bool Close() override {
    if (file_ == nullptr) return false;
    bool ok = std::fflush(file_) == 0;
    // On disk before the rename, so a crash leaves the old text or the
    // whole new one.
    if (ok && fsync(fileno(file_)) != 0 && errno != EINVAL) ok = false;
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    if (ok && std::rename(temporary_.c_str(), target_.c_str()) != 0) ok = false;
    if (!ok) unlink(temporary_.c_str());
    return ok;
  }
  void Discard() override {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    unlink(temporary_.c_str());
  }

 private:
  std::FILE* file_;  // null once closed or discarded
  std::string temporary_;
  std::string target_;
};

class RealFileSystem : public FileSystem {
 public:
  FileStatus Check(const std::string& name) override {
    FileStatus status;
    status.validName = IsAcceptableFileName(name);
    if (!status.validName) return status;
    struct stat info {};
    const bool found = stat(name.c_str(), &info) == 0;
    status.exists = found || errno == EACCES;
    status.readable = found && S_ISREG(info.st_mode) && OpensFor(name, O_RDONLY);
    status.writable = ExamineWriteTarget(name).possible;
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
    std::FILE* file = fdopen(fd, "r");
    if (file == nullptr) {
      close(fd);
      return nullptr;
    }
    return std::make_unique<ReadChannel>(file);
  }

  std::unique_ptr<FileChannel> OpenForWriting(const std::string& name) override {
    if (!IsAcceptableFileName(name)) return nullptr;
    const WriteTarget target = ExamineWriteTarget(name);
    if (!target.possible) return nullptr;
    // A hidden name in the target's folder, so the rename stays within one
    // file system; the process id and a counter keep it unique.
    const std::string stem = FolderOf(target.path) + "/." + LastComponent(target.path) +
                             ".tmp" + std::to_string(getpid()) + "-";
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temporary = stem + std::to_string(++temporaryCount_);
      fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) return nullptr;
    }
    if (fd < 0) return nullptr;
    // The replaced file keeps its access rights; a new one gets the usual
    // rights of the user's umask.
    if (target.existed) (void)fchmod(fd, target.mode);
    std::FILE* file = fdopen(fd, "w");
    if (file == nullptr) {
      close(fd);
      unlink(temporary.c_str());
      return nullptr;
    }
    return std::make_unique<WriteChannel>(file, temporary, target.path);
  }

 private:
  unsigned temporaryCount_ = 0;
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

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<RealFileSystem>();
}

// ---------------------------------------------------------------------------
// The layer's interface.

FileStatus FileCheck(FileSystem& fs, const FileName& name) {
  return fs.Check(name.Trimmed());
}

FileStatus FileCheck(Session& s, const FileName& name) { return FileCheck(*s.fileSystem, name); }

std::unique_ptr<TextFile> OpenForReading(FileSystem& fs, const FileName& name) {
  std::unique_ptr<FileChannel> channel = fs.OpenForReading(name.Trimmed());
  if (!channel) return nullptr;
  return std::make_unique<TextFile>(std::move(channel), TextFile::Mode::Reading);
}

std::unique_ptr<TextFile> OpenForReading(Session& s, const FileName& name) {
  return OpenForReading(*s.fileSystem, name);
}

std::unique_ptr<TextFile> OpenForWriting(FileSystem& fs, const FileName& name) {
  std::unique_ptr<FileChannel> channel = fs.OpenForWriting(name.Trimmed());
  if (!channel) return nullptr;
  return std::make_unique<TextFile>(std::move(channel), TextFile::Mode::Writing);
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
  std::string text;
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
    if (text.size() >= kMaxRealText) return ReadOutcome::Illegal;
    text.push_back(static_cast<char>(c));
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
    text += 'e';
    text += std::to_string(exponent);
  }
  if (const ReadOutcome end = CheckItemEnd(file); end != ReadOutcome::Done) return end;

  Real result = 0.0f;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (ec == std::errc::result_out_of_range) {
    if (leadPower + exponent >= 0) return ReadOutcome::Illegal;  // too large for a float
    result = 0.0f;  // too small: the nearest float is zero
  } else if (ec != std::errc() || ptr != text.data() + text.size()) {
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

}  // namespace quelmar
