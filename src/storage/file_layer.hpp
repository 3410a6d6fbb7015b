// The file layer: the status query behind the file-name checks, opening and
// closing text files, and the item reader and writer of all data files.
//
// Every file operation goes through a FileSystem: the status query and the
// two opens directly, every read, write and close through the FileChannel
// an open returns. Tests replace the FileSystem to make any of them fail.
//
// File names are the 24-character blank-padded fields of the command
// interpreter; trailing blanks are not part of the name. A name is used as
// given, relative to the current folder, directories included.
//
// Writing never loses the old file: the text goes to a new file in the
// same folder, which takes the place of the target only when the file is
// closed successfully. Until then the new file has no name where the
// platform allows it, so that a killed program leaves no half-written
// file behind; otherwise it has a hidden one. A failed write or close removes it and
// leaves the old file as it was.
//
// The layer prints nothing; it tells its caller what happened.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/file_system.hpp"
#include "base/types.hpp"

namespace quelmar {

struct Session;

// What a reader found.
enum class ReadOutcome : std::uint8_t {
  Done,       // the item or line was read
  Illegal,    // the text there is not an item of the kind asked for
  FileEnded,  // the file ended before the item or line began
  Failed,     // the platform could not deliver the text (a read error)
};

// The file system of the running program: POSIX files.
//
// validName: not empty; no control characters; not ending in "/"; its last
// component is not "." or "..". Leading and inner blanks, "/" between
// directories and names beginning with "." are accepted as the platform
// accepts them.
// exists: the name leads to something (following symbolic links); a name
// that cannot be looked up for lack of permission counts as existing, so
// that it is refused for permission rather than as missing.
// readable: a regular file that opening for reading succeeds on (tried, so
// every kind of access right counts; opened without blocking and closed).
// writable: the name leads nowhere yet, or to a regular file that opening
// for writing without truncation succeeds on; and its folder lets a file be
// created and renamed there (the new file), which a sticky folder allows
// only for the owner's own files. A symbolic link, even one that leads
// nowhere yet, is followed to the end of its chain (at most 40 links,
// relative targets taken from the link's folder): the file there is the
// one replaced or created, in a folder that must exist, and the links stay.
// OpenForWriting opens exactly what writable allows.
//
// A replaced file's access rights go to the new file, and so do its owner
// and group where the process may set them.
//
// written: how a file being written is held until its close. Unnamed
// (Linux O_TMPFILE) where the file system can, else under a hidden name
// beside the target; Named always takes the hidden name, so that tests can
// reach that path. An unnamed file that cannot be linked at its close (no
// /proc, and no privilege for the other way) is copied to a hidden file,
// which takes its place.
//
// A writer holds a lock (flock) on its file from its creation to the
// rename, so that a hidden file nobody holds is one a killed writer left:
// each OpenForWriting or OpenForCreating removes those of its target
// (".NAME.tmpPID-N" beside it).
//
// OpenForCreating gives the new file its name by a link or a rename that
// never replaces, so that of several writers racing to create one name
// exactly one succeeds.
enum class WrittenFiles : std::uint8_t { UnnamedWherePossible, Named };

// The system calls by which the real file system makes, syncs and names a
// file being written: a seam beneath it, so that a test can meet what
// another user or platform would (a link refused, a sync that fails) and
// see the order of the calls. Each answers as the call it is named after,
// -1 with errno set on failure; these defaults are the real calls.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual int OpenAt(int folder, const char* name, int flags, unsigned mode);
  virtual int LinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags);
  // renameat2; flags is 0 or RENAME_NOREPLACE.
  virtual int RenameAt(int folder, const char* from, const char* to, unsigned flags);
  virtual int UnlinkAt(int folder, const char* name);
  virtual int Fsync(int fd);
};

std::unique_ptr<FileSystem> MakeRealFileSystem(
    WrittenFiles written = WrittenFiles::UnnamedWherePossible,
    std::shared_ptr<SystemCalls> calls = nullptr);

// The name rule of the real file system (see above), on a name without its
// trailing blanks.
bool IsAcceptableFileName(std::string_view name);

// The status query behind the file checks 50 to 53, 66 and 67.
FileStatus FileCheck(FileSystem& fs, const FileName& name);
FileStatus FileCheck(Session& s, const FileName& name);
// The same without the writable answer (false), for the checks of a file
// that is only read.
FileStatus FileCheckForReading(Session& s, const FileName& name);

// Null when the file cannot be opened (the caller reports it).
// OpenForWriting creates the file or replaces its contents, the latter only
// at a successful CloseFile.
std::unique_ptr<TextFile> OpenForReading(FileSystem& fs, const FileName& name);
std::unique_ptr<TextFile> OpenForReading(Session& s, const FileName& name);
std::unique_ptr<TextFile> OpenForWriting(FileSystem& fs, const FileName& name);
std::unique_ptr<TextFile> OpenForWriting(Session& s, const FileName& name);

// Closes and releases the file and sets file to null; a null file is
// already closed (true). For a file being written, false means the new text
// was not kept (a write or the close failed) and the old file is untouched.
[[nodiscard]] bool CloseFile(std::unique_ptr<TextFile>& file);

// Writers. Each returns false when this or an earlier write to the file
// failed; a caller may also write everything and look only at CloseFile.
// The item kind is the type of the value: Int16 an integer item (14
// characters, right-aligned, "-" when negative), Real a real item (the 16
// characters of FormatSevenDigitScientific; both zeros with a blank sign),
// char a character item (the character alone). Other types are refused at
// compile time, so an int never becomes an item of a guessed kind.
bool WriteFileItem(TextFile& file, Int16 value);
bool WriteFileItem(TextFile& file, Real value);
bool WriteFileItem(TextFile& file, char value);
template <typename T>
bool WriteFileItem(TextFile& file, T value) = delete;
bool EndFileLine(TextFile& file);

// Readers; value is set only when the outcome is Done.
//
// Integers and reals first skip blanks and line ends (blank, tab, CR, LF,
// vertical tab, form feed), then take the longest text of their form, which
// must be followed by one of those or by the end of the file:
// - integer: an optional "+" or "-" and one or more digits, of value
//   -32767..32767 (anything else, -32768 included, is Illegal);
// - real: an optional sign, digits with an optional point and fraction
//   (at least one digit in all: "3", "3.", ".5"), and an optional exponent
//   "E" or "e", optional sign and one or more digits ("1.5E+00", "1e3").
//   The value is the nearest single-precision real; one too large for it
//   is Illegal, one too small becomes zero. The words the writer uses for
//   the values beyond the reals, "Inf" (with an optional sign) and "NaN",
//   are read as those values; no other word ("inf", "nan") and no
//   hexadecimal form is; a real item of more than 400 characters is
//   Illegal.
// - character: one character; when the reader stands at a line end (LF or
//   CR LF) it first moves past it, so the first character of the next line
//   is read. When that next line is empty, the character is a blank and
//   the reader moves past that line end as well.
// Blanks and line ends only up to the end of the file give FileEnded.
// After Illegal or Failed the position in the file is not defined.
ReadOutcome ReadFileItem(TextFile& file, Int16& value);
ReadOutcome ReadFileItem(TextFile& file, Real& value);
ReadOutcome ReadFileItem(TextFile& file, char& value);
// The real item as above, read character by character: what ReadFileItem
// gives when its fast path for short decimals does not apply. Every
// answer of the two is the same; tests hold them to it.
ReadOutcome ReadRealByCharacters(TextFile& file, Real& value);

// The rest of the current line, without its line end, which is passed. A
// CR just before the LF belongs to the line end; any other CR is text. A
// line is given whole, however long (what to do beyond column 100 is the
// reader's business); a last line without a line end is a line like any
// other; the end of the file after the last line end gives FileEnded.
ReadOutcome ReadFileLine(TextFile& file, std::string& line);

// ReadFileLine for a line of at most `most` characters, holding no more
// than that however long the line is: a longer one gives Illegal with its
// first `most` characters in line, the reader standing just after them
// within the line (SkipFileLine passes the rest).
ReadOutcome ReadFileLineUpTo(TextFile& file, std::string& line, std::size_t most);

// A file held in memory, read as one on disk is (the help files built
// into the program, text handed to a reader directly). The text must
// outlive the channel.
std::unique_ptr<FileChannel> MakeTextChannel(std::string_view text);

// Passes the rest of the current line and its line end as ReadFileLine
// would, keeping none of it: Done, Failed, or FileEnded at the end of the
// file.
ReadOutcome SkipFileLine(TextFile& file);

}  // namespace quelmar
