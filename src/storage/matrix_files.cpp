// EXEC05: Save and Retrieve of matrix files.
//
// A matrix file holds the row and column counts on its first line and then
// one line per row, each entry a real item followed by a blank. Retrieve
// reads the same values in free form, so a file made by hand may spread
// them over lines in any way; what follows the last entry is ignored.
#include "storage/matrix_files.hpp"

#include <utility>
#include <vector>

#include "base/command_table.hpp"
#include "base/error_report.hpp"
#include "base/modules.hpp"
#include "base/session.hpp"
#include "workspace/session_store.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

void Save(Session& s) {
  const ArgumentRecord& matrix = s.command.argument[1];
  std::unique_ptr<TextFile> file = OpenFileToWrite(s, s.command.argument[2].fileName);
  if (!file) return;
  // The argument copy is the selected block, column-major with its own row
  // count as leading dimension; the file holds it row by row. A failed
  // write is noticed at the close, which then keeps the old file.
  const int r = matrix.rowCount;
  WriteMatrixLayout(*file, matrix.rowCount, matrix.colCount, [&](int i, int j) {
    WriteFileItem(*file, s.workspace.pool[ElementPosition(matrix.blockStart, i, j, r)]);
  });
  FinishWrittenFile(s, file);
}

void Retrieve(Session& s) {
  std::unique_ptr<TextFile> file = OpenForReading(s, s.command.argument[1].fileName);
  if (!file) {
    ReportError(s, kNotRead, 0, 0);
    return;
  }
  Int16 r = 0;
  Int16 c = 0;
  ReadOutcome outcome = ReadMatrixCounts(*file, r, c);
  if (outcome != ReadOutcome::Done) {
    ReportUnreadableFile(s, outcome);
    return;
  }
  if (!MayFitThePool(s, r, c)) return;
  // Every entry is read and checked before the workspace changes, so a
  // faulty file leaves no matrix and no trace in the pool behind.
  std::vector<Real> entries;
  outcome = ReadMatrixEntries(*file, r, c, entries);
  if (outcome != ReadOutcome::Done) {
    ReportUnreadableFile(s, outcome);
    return;
  }
  (void)CloseFile(file);  // everything needed has been read

  CreateFromRows(s, r, c, entries);
}

}  // namespace

ReadOutcome ReadMatrixCounts(TextFile& file, Int16& rows, Int16& cols) {
  Int16 r = 0;
  Int16 c = 0;
  ReadOutcome outcome = ReadFileItem(file, r);
  if (outcome == ReadOutcome::Done) outcome = ReadFileItem(file, c);
  if (outcome != ReadOutcome::Done) return outcome;
  // A matrix without rows or columns is written as its counts alone (and
  // an empty line per row), so such counts must read back.
  if (r < 0 || c < 0) return ReadOutcome::Illegal;
  rows = r;
  cols = c;
  return ReadOutcome::Done;
}

ReadOutcome ReadMatrixEntries(TextFile& file, int rows, int cols, std::vector<Real>& entries) {
  std::vector<Real> read(static_cast<std::size_t>(rows * cols));
  for (Real& entry : read) {
    const ReadOutcome outcome = ReadFileItem(file, entry);
    if (outcome != ReadOutcome::Done) return outcome;
  }
  entries = std::move(read);
  return ReadOutcome::Done;
}

void WriteMatrixLayout(TextFile& file, Int16 r, Int16 c,
                       const std::function<void(int i, int j)>& writeEntry) {
  WriteFileItem(file, r);
  WriteFileItem(file, ' ');
  WriteFileItem(file, c);
  EndFileLine(file);
  for (int i = 1; i <= r; ++i) {
    for (int j = 1; j <= c; ++j) {
      writeEntry(i, j);
      WriteFileItem(file, ' ');
    }
    EndFileLine(file);
  }
}

void ReportUnreadableFile(Session& s, ReadOutcome outcome) {
  ReportError(s, outcome == ReadOutcome::Failed ? kNotRead : kIllegalData, 0, 0);
}

bool MayFitThePool(Session& s, int r, int c) {
  if (r * c <= kPoolSize) return true;
  if (MatrixHeader* h = CreateMatrix(s, r, c, 0, 2)) DeleteMatrix(s.workspace, h);
  return false;
}

bool CreateFromRows(Session& s, int r, int c, const std::vector<Real>& entries) {
  MatrixHeader* h = CreateMatrix(s, r, c, 0, 2);
  if (h == nullptr) return false;
  std::size_t next = 0;
  for (int i = 1; i <= r; ++i) {
    for (int j = 1; j <= c; ++j) {
      s.workspace.pool[ElementPosition(h->start, i, j, r)] = entries[next++];
    }
  }
  return true;
}

std::unique_ptr<TextFile> OpenFileToWrite(Session& s, const FileName& name) {
  if (s.tempFile != nullptr && s.fileSystem->SameTarget(s.tempFile->name(), name.Trimmed())) {
    ReportError(s, kTemporaryStorageInUse, 0, 0);
    return nullptr;
  }
  std::unique_ptr<TextFile> file = OpenForWriting(s, name);
  if (!file) ReportError(s, kNotWritten, 0, 0);
  return file;
}

bool FinishWrittenFile(Session& s, std::unique_ptr<TextFile>& file) {
  if (CloseFile(file)) return true;
  ReportError(s, kNotWritten, 0, 0);
  return false;
}

void EXEC05(Session& s) {
  switch (s.command.code) {
    case kSave: Save(s); break;
    case kRetrieve: Retrieve(s); break;
    default: break;
  }
}

}  // namespace quelmar
