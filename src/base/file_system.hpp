// The seam through which every file operation passes: a FileSystem answers
// the status query and opens files, each open file is a FileChannel, and a
// TextFile reads or writes one through its channel. The session owns the
// FileSystem it is handed; the program hands it the real one, tests and
// fuzzing their own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quelmar {

struct FileStatus {
  bool validName = false;  // the platform accepts the text as a file name
  bool exists = false;
  bool readable = false;   // exists and may be opened for reading
  bool writable = false;   // may be created, or replaced, by OpenForWriting
};

// ReadCharacter's answers besides a character 0..255.
constexpr int kEndOfFile = -1;
constexpr int kReadFailure = -2;

// An open file as the platform sees it.
class FileChannel {
 public:
  virtual ~FileChannel() = default;
  // The next character (0..255), kEndOfFile, or kReadFailure.
  virtual int ReadCharacter() = 0;
  // Up to size (at least 1) characters into `into`: how many, or kEndOfFile
  // or kReadFailure when there are none. The default reads one.
  virtual int ReadSome(char* into, int /*size*/) {
    const int c = ReadCharacter();
    if (c < 0) return c;
    into[0] = static_cast<char>(c);
    return 1;
  }
  // Writes all of text; false when the platform refused it.
  virtual bool Write(std::string_view text) = 0;
  // Finishes the file. For a file being written this is the moment the new
  // text takes the place of the old file; false when that failed, and then
  // the old file is untouched and the temporary file is gone.
  virtual bool Close() = 0;
  // As Close, but a file being written is discarded instead when abandon()
  // answers true at the last moment before the new text would take the
  // old file's place (the stop request of a job, say). A channel that can
  // look later than this default does.
  virtual bool CloseUnless(bool (*abandon)()) {
    if (abandon != nullptr && abandon()) {
      Discard();
      return false;
    }
    return Close();
  }
  // Gives the file up: for a file being written, the temporary file is
  // removed and the old file stays as it was. Cannot fail.
  virtual void Discard() = 0;
  // After a Close that failed, for a file from OpenForCreating: whether it
  // failed because a file of that name had come into being meanwhile.
  virtual bool NameTaken() const { return false; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The four answers for a name (without its trailing blanks); opens
  // nothing that stays open and changes nothing.
  virtual FileStatus Check(const std::string& name) = 0;
  // The answers a reader needs (validName, exists, readable); writable is
  // false. A file system may work them out more cheaply than all four.
  virtual FileStatus CheckForReading(const std::string& name) {
    FileStatus status = Check(name);
    status.writable = false;
    return status;
  }
  // Null when the file cannot be opened. A file system may keep what a
  // check for reading opened and read the checked file through it.
  virtual std::unique_ptr<FileChannel> OpenForReading(const std::string& name) = 0;
  // Lets go of whatever the checks kept for a read (the end of a command).
  virtual void ForgetChecks() {}
  virtual std::unique_ptr<FileChannel> OpenForWriting(const std::string& name) = 0;
  // For a job that reads its input once, start to end: as OpenForReading,
  // but a FIFO or a pipe (/dev/fd/N) is opened too, without waiting for
  // its writer; its reads wait for the writer's text and fail as soon as
  // stop (when given) answers true, a signal having come. The session's
  // commands never use it, so that none of them waits on a FIFO. The
  // default is OpenForReading.
  virtual std::unique_ptr<FileChannel> OpenStreamForReading(const std::string& name,
                                                            bool (*/*stop*/)()) {
    return OpenForReading(name);
  }
  // Standard input, read as OpenStreamForReading reads a pipe, whatever it
  // is; null where there is none (the default).
  virtual std::unique_ptr<FileChannel> OpenStandardInput(bool (*/*stop*/)()) { return nullptr; }
  // As OpenForWriting, but the close gives the file its name only if no
  // file of that name exists at that instant; otherwise the close fails,
  // the new file is gone, and the channel's NameTaken says why. Null also
  // where the file system cannot promise that (the default).
  virtual std::unique_ptr<FileChannel> OpenForCreating(const std::string& /*name*/) {
    return nullptr;
  }
  // Whether writing to a and writing to b would replace or create the same
  // file: the two names lead, through any symbolic links, to the same
  // existing file, or to the same name in the same folder. False when
  // either name cannot be looked up.
  virtual bool SameTarget(const std::string& a, const std::string& b) = 0;
};

// An open text file: one character of lookahead (two, to see a CR-LF line
// end) over a channel when reading; writes go straight to the channel and
// the first failed one makes every later write and the close fail.
class TextFile {
 public:
  enum class Mode : std::uint8_t { Reading, Writing };

  // name: the name the file was opened under, for the caller to compare.
  TextFile(std::unique_ptr<FileChannel> channel, Mode mode, std::string name = {});
  // A file that was not closed is discarded: an unfinished write leaves
  // the old file as it was.
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  Mode mode() const { return mode_; }
  const std::string& name() const { return name_; }

  // Reading: the character `ahead` places on (0 or 1), kEndOfFile or
  // kReadFailure. A failed read is not retried. The readers ask for every
  // character several times, so the common case is answered here.
  int Peek(int ahead = 0) {
    if (ahead >= 0 && next_ + ahead < filled_) {
      return static_cast<unsigned char>(buffer_[static_cast<std::size_t>(next_ + ahead)]);
    }
    return PeekBeyondBuffer(ahead);
  }
  // Moves past the character Peek() returns.
  void Advance() {
    if (next_ < filled_ || PeekBeyondBuffer(0) >= 0) ++next_;
  }
  // Reading: the characters taken from the channel and not yet passed
  // (perhaps none, even before the end of the file), for a reader that
  // looks at many at once; Pass(n) moves past n of them.
  std::string_view Buffered() const {
    return {buffer_.data() + next_, static_cast<std::size_t>(filled_ - next_)};
  }
  void Pass(int n) { next_ += n; }

  // Writing: false when this or an earlier write failed.
  bool Put(std::string_view text);

  // Closes the channel (or discards it after a failed write); false when
  // anything about the file failed.
  bool Close();
  // Close through the channel's CloseUnless(abandon).
  bool CloseUnless(bool (*abandon)());
  // After a failed Close: the channel's NameTaken.
  bool NameTaken() const { return nameTaken_; }

 private:
  std::unique_ptr<FileChannel> channel_;
  Mode mode_;
  std::string name_;
  bool writeFailed_ = false;
  bool nameTaken_ = false;

  // Reading: the characters taken from the channel but not yet passed,
  // buffer_[next_..filled_), and then what the channel answered when it
  // had none left (0 while it had).
  int PeekBeyondBuffer(int ahead);
  std::array<char, 1024> buffer_;
  int next_ = 0;
  int filled_ = 0;
  int end_ = 0;
};

}  // namespace quelmar
