// EXEC04: Append and Get with the group storage file.
//
// The group storage file is only ever read. The first Append of a run
// opens the temporary storage file, copies the group storage file into it
// and keeps it open; every Append adds its records; the end of the run
// writes the terminator and closes it. The file layer writes it to a new
// file beside TEMP.DAT (without a name where it can) that takes its place
// only at that close, so until then an earlier TEMP.DAT stays as it was,
// and a temporary storage file that failed is dropped whole: the user is
// never told to install a file that was not written completely. Save and
// Store refuse TEMP.DAT meanwhile, since that close would replace them.
#include "storage/group_storage.hpp"

#include <ostream>
#include <string_view>
#include <vector>

#include "base/command_table.hpp"
#include "base/error_report.hpp"
#include "base/modules.hpp"
#include "base/session.hpp"
#include "storage/file_layer.hpp"
#include "storage/matrix_files.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

const FileName kGroupFile("GROUP.DAT");
const FileName kTempFile("TEMP.DAT");

constexpr std::string_view kAppendsLost = "Nothing appended in this run is kept.";
constexpr std::string_view kEmptyMatrix =
    "A matrix without rows or columns cannot be put in group storage.";

void ReportCanceled(Session& s, std::string_view message) {
  s.command.errorFlag = true;
  s.out() << '\n';
  WriteReport(s, ReportKind::Canceled, message);
}

// The temporary storage file failed: none of this run's records is kept.
void ReportTempFailure(Session& s) {
  ReportError(s, kNotWritten, 0, 0);
  s.out() << kAppendsLost << '\n';
}

// How reading the group storage file went.
enum class Reading { Fine, Illegal, Failed };

Reading Judge(ReadOutcome outcome) {
  switch (outcome) {
    case ReadOutcome::Done: return Reading::Fine;
    case ReadOutcome::Failed: return Reading::Failed;
    case ReadOutcome::Illegal:
    case ReadOutcome::FileEnded: break;
  }
  return Reading::Illegal;
}

void ReportReading(Session& s, Reading result) {
  if (result == Reading::Failed) {
    ReportError(s, kNotRead, 0, 0);
  } else {
    ReportError(s, kIllegalData, 0, 0);
  }
}

// The counts of a record header; r = c = 0 is the terminator. Negative
// counts, and exactly one count 0, are not of the format.
Reading ReadRecordHeader(TextFile& file, Int16& r, Int16& c) {
  Reading result = Judge(ReadFileItem(file, r));
  if (result == Reading::Fine) result = Judge(ReadFileItem(file, c));
  if (result != Reading::Fine) return result;
  if (r < 0 || c < 0 || ((r == 0) != (c == 0))) return Reading::Illegal;
  return Reading::Fine;
}

bool IsTerminator(Int16 r, Int16 c) { return r == 0 && c == 0; }

Reading SkipEntries(TextFile& file, Int16 r, Int16 c) {
  const long count = static_cast<long>(r) * c;
  for (long n = 0; n < count; ++n) {
    Real value = 0.0f;
    const Reading result = Judge(ReadFileItem(file, value));
    if (result != Reading::Fine) return result;
  }
  return Reading::Fine;
}

bool WriteRecordHeader(TextFile& file, Int16 r, Int16 c) {
  WriteFileItem(file, r);
  WriteFileItem(file, ' ');
  WriteFileItem(file, c);
  return EndFileLine(file);
}

// Copies every record of the group storage file, without its terminator.
// The whole file is checked, as it becomes the start of the new version.
Reading CopyGroupStorage(TextFile& from, TextFile& to, bool& written) {
  written = true;
  Int16 r = 0;
  Int16 c = 0;
  Reading result = ReadRecordHeader(from, r, c);
  while (result == Reading::Fine && !IsTerminator(r, c)) {
    written = WriteRecordHeader(to, r, c) && written;
    for (int i = 1; i <= r && result == Reading::Fine; ++i) {
      for (int j = 1; j <= c && result == Reading::Fine; ++j) {
        Real value = 0.0f;
        result = Judge(ReadFileItem(from, value));
        if (result == Reading::Fine) {
          WriteFileItem(to, value);
          WriteFileItem(to, ' ');
        }
      }
      written = EndFileLine(to) && written;
    }
    if (result == Reading::Fine) result = ReadRecordHeader(from, r, c);
  }
  return result;
}

// The first Append of a run: the temporary storage file, begun with the
// contents of the group storage file. On any failure nothing stays open
// and the run goes on as if no Append had been made.
bool StartTemporaryStorage(Session& s) {
  std::unique_ptr<TextFile> temp = OpenForWriting(s, kTempFile);
  if (!temp) {
    ReportTempFailure(s);
    return false;
  }
  if (FileCheck(s, kGroupFile).exists) {
    std::unique_ptr<TextFile> group = OpenForReading(s, kGroupFile);
    if (!group) {
      ReportError(s, kNotRead, 0, 0);
      return false;  // the begun temporary file is discarded with temp
    }
    bool written = true;
    const Reading result = CopyGroupStorage(*group, *temp, written);
    // The group storage file has given all it has to give; it is closed at
    // once rather than held to the end of the run.
    (void)CloseFile(group);
    if (result != Reading::Fine) {
      ReportReading(s, result);
      return false;
    }
    if (!written) {
      ReportTempFailure(s);
      return false;
    }
  }
  s.tempFile = std::move(temp);
  s.appendStarted = true;
  return true;
}

// Gives up the temporary storage file after a failed write: what it holds
// is incomplete and must not replace anything.
void DropTemporaryStorage(Session& s) {
  s.tempFile.reset();  // discards the new file; TEMP.DAT stays as it was
  s.appendStarted = false;
  ReportTempFailure(s);
}

void Append(Session& s) {
  // A record with exactly one count 0 would make the whole file unreadable.
  for (int a = 1; a <= s.command.argumentCount; ++a) {
    const ArgumentRecord& m = s.command.argument[a];
    if (m.rowCount < 1 || m.colCount < 1) {
      ReportCanceled(s, kEmptyMatrix);
      return;
    }
  }
  if (!s.appendStarted && !StartTemporaryStorage(s)) return;
  TextFile& temp = *s.tempFile;
  bool written = true;
  const EntryPool& pool = s.workspace.pool;
  try {
    for (int a = 1; a <= s.command.argumentCount; ++a) {
      const ArgumentRecord& m = s.command.argument[a];
      written = WriteRecordHeader(temp, m.rowCount, m.colCount) && written;
      for (int i = 1; i <= m.rowCount; ++i) {
        for (int j = 1; j <= m.colCount; ++j) {
          WriteFileItem(temp, pool[ElementPosition(m.blockStart, i, j, m.rowCount)]);
          WriteFileItem(temp, ' ');
        }
        written = EndFileLine(temp) && written;
      }
    }
  } catch (...) {
    // An exception (an allocation that failed) in the middle of a record
    // would leave half of it for the end of the run to complete.
    DropTemporaryStorage(s);
    throw;
  }
  if (!written) DropTemporaryStorage(s);
}

void Get(Session& s) {
  if (!FileCheck(s, kGroupFile).exists) {
    ReportError(s, kNoSuchMatrix, 0, 0);
    return;
  }
  std::unique_ptr<TextFile> group = OpenForReading(s, kGroupFile);
  if (!group) {
    ReportError(s, kNotRead, 0, 0);
    return;
  }
  const Int16 k = s.command.argument[1].integer;
  Int16 r = 0;
  Int16 c = 0;
  Reading result = ReadRecordHeader(*group, r, c);
  for (int i = 1; result == Reading::Fine && i != k && !IsTerminator(r, c); ++i) {
    result = SkipEntries(*group, r, c);
    if (result == Reading::Fine) result = ReadRecordHeader(*group, r, c);
  }
  if (result != Reading::Fine) {
    ReportReading(s, result);
    return;
  }
  if (IsTerminator(r, c)) {
    ReportError(s, kNoSuchMatrix, 0, 0);
    return;
  }
  if (!MayFitThePool(s, r, c)) return;
  const int count = r * c;
  // The record is read whole before the matrix is made, so a faulty one
  // leaves no trace in the workspace (not even a raised FirstFree).
  std::vector<Real> entries(static_cast<std::size_t>(count));  // row by row
  for (Real& entry : entries) {
    result = Judge(ReadFileItem(*group, entry));
    if (result != Reading::Fine) {
      ReportReading(s, result);
      return;
    }
  }
  (void)CloseFile(group);  // everything needed has been read
  CreateFromRows(s, r, c, entries);
}

}  // namespace

bool GroupStorageReadable(Session& s) {
  const FileStatus group = FileCheckForReading(s, kGroupFile);
  return group.readable || !group.exists;
}

bool GroupStorageAppendable(Session& s) {
  if (!GroupStorageReadable(s)) return false;
  if (s.appendStarted && s.tempFile != nullptr) return true;
  return FileCheck(s, kTempFile).writable;
}

void EXEC04(Session& s) {
  switch (s.command.code) {
    case kAppend: Append(s); break;
    case kGet: Get(s); break;
    default: break;
  }
}

bool EndOfRunGroupStorage(Session& s) {
  if (!s.appendStarted) return true;
  s.appendStarted = false;
  if (s.tempFile == nullptr) return true;
  TextFile& temp = *s.tempFile;
  WriteRecordHeader(temp, 0, 0);
  // A failed write of the terminator makes the close fail as well.
  if (!CloseFile(s.tempFile)) {
    ReportTempFailure(s);
    return false;
  }
  s.out() << "Be sure to kill the group storage file." << '\n'
          << "Be sure to rename the temporary storage file as the group storage file."
          << '\n';
  return true;
}

}  // namespace quelmar
