// EXEC06: Store and Restore of workspace files.
//
// A workspace file is the pool as it stands, position for position (holes
// of deleted matrices included), followed by every header, newest first:
//
//   FirstFree
//   the entries of positions 1 .. FirstFree - 1, one real a line
//   the number of matrices
//   per matrix: its name as 10 characters, start, rows, cols, the kind
//   code (1 plain, 2 eigenvectors, 3 reduced) and, for codes 2 and 3, the
//   source name as 10 characters
//
// Restore reads and checks the whole file before it touches the
// workspace, so a faulty file costs nothing.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/characters.hpp"
#include "base/command_table.hpp"
#include "base/error_report.hpp"
#include "base/modules.hpp"
#include "base/session.hpp"
#include "storage/matrix_files.hpp"
#include "storage/workspace_files.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

constexpr Int16 kPlainCode = 1;
constexpr Int16 kEigenvectorsCode = kEigenvectorsKindCode;
constexpr Int16 kReducedCode = 3;

Int16 KindCode(MatrixKind kind) {
  switch (kind) {
    case MatrixKind::Eigenvectors: return kEigenvectorsCode;
    case MatrixKind::Reduced: return kReducedCode;
    case MatrixKind::Plain: break;
  }
  return kPlainCode;
}

bool HasSourceName(Int16 code) { return code == kEigenvectorsCode || code == kReducedCode; }

void WriteName(TextFile& file, const MatrixName& name) {
  for (const char ch : name.c) WriteFileItem(file, ch);
  EndFileLine(file);
}

void WriteIntegerLine(TextFile& file, Int16 value) {
  WriteFileItem(file, value);
  EndFileLine(file);
}

void Store(Session& s) {
  const Workspace& ws = s.workspace;
  std::unique_ptr<TextFile> file = OpenFileToWrite(s, s.command.argument[1].fileName);
  if (!file) return;
  WriteIntegerLine(*file, ws.firstFree);
  for (int p = 1; p < ws.firstFree; ++p) {
    WriteFileItem(*file, ws.pool[p]);
    EndFileLine(*file);
  }
  std::vector<const MatrixHeader*> newestFirst;
  if (const MatrixHeader* h = ws.newest) {
    do {
      newestFirst.push_back(h);
      h = h->older;
    } while (h != ws.newest);
  }
  WriteIntegerLine(*file, static_cast<Int16>(newestFirst.size()));
  for (const MatrixHeader* h : newestFirst) {
    WriteName(*file, h->name);
    WriteIntegerLine(*file, h->start);
    WriteIntegerLine(*file, h->rows);
    WriteIntegerLine(*file, h->cols);
    const Int16 code = KindCode(h->kind);
    WriteIntegerLine(*file, code);
    if (HasSourceName(code)) WriteName(*file, h->sourceName);
  }
  // A write that failed on the way is noticed here; the old file stays.
  FinishWrittenFile(s, file);
}

// Reads and checks the whole file. Done, or what stopped it: Illegal for
// text or values that break the format, FileEnded, Failed.
class WorkspaceReader {
 public:
  explicit WorkspaceReader(TextFile& file) : file_(file) {}

  ReadOutcome Read(StoredWorkspace& w) {
    if (!Next(w.firstFree)) return outcome_;
    if (w.firstFree < 1 || w.firstFree > kPoolSize + 1) return ReadOutcome::Illegal;
    w.entries.resize(static_cast<std::size_t>(w.firstFree - 1));
    for (Real& entry : w.entries) {
      if (!Next(entry)) return outcome_;
    }
    Int16 n = 0;
    if (!Next(n)) return outcome_;
    if (n < 0) return ReadOutcome::Illegal;
    for (int m = 0; m < n; ++m) {
      StoredHeader h;
      if (!NextName(h.name) || !Next(h.start) || !Next(h.rows) || !Next(h.cols) ||
          !Next(h.kindCode)) {
        return outcome_;
      }
      if (!Acceptable(h, w.firstFree)) return ReadOutcome::Illegal;
      if (HasSourceName(h.kindCode)) {
        if (!NextName(h.sourceName)) return outcome_;
        // Always the name of a matrix; any other text (a line end among
        // its characters) would not be stored and restored the same.
        if (!IsWellFormedName(h.sourceName)) return ReadOutcome::Illegal;
      }
      w.headers.push_back(h);
    }
    if (Overlapping(w.headers) || NamesRepeated(w.headers)) return ReadOutcome::Illegal;
    return ReadOutcome::Done;
  }

 private:
  template <typename T>
  bool Next(T& value) {
    outcome_ = ReadFileItem(file_, value);
    return outcome_ == ReadOutcome::Done;
  }

  bool NextName(MatrixName& name) {
    for (char& ch : name.c) {
      if (!Next(ch)) return false;
    }
    return true;
  }

  // A matrix without columns (an orthonormal basis of rank 0) or without
  // rows (its transpose) holds no entries; its start may stand at
  // FirstFree, where it was created.
  static bool Acceptable(const StoredHeader& h, int firstFree) {
    if (!IsWellFormedName(h.name)) return false;
    if (h.kindCode > kReducedCode || h.rows < 0 || h.cols < 0) return false;
    if (h.kindCode == kEigenvectorsCode && h.cols != h.rows + 2) return false;
    if (h.Count() == 0) return h.start >= 1 && h.start <= firstFree;
    return h.start >= 1 && h.start + h.Count() - 1 <= firstFree - 1;
  }

  // Stored matrices never share entries; two headers over the same
  // positions would make compaction write past the end of the pool.
  static bool Overlapping(const std::vector<StoredHeader>& headers) {
    std::vector<const StoredHeader*> byStart;
    for (const StoredHeader& h : headers) {
      if (h.Count() > 0) byStart.push_back(&h);
    }
    std::sort(byStart.begin(), byStart.end(),
              [](const StoredHeader* a, const StoredHeader* b) { return a->start < b->start; });
    for (std::size_t i = 1; i < byStart.size(); ++i) {
      if (byStart[i - 1]->start + byStart[i - 1]->Count() > byStart[i]->start) return true;
    }
    return false;
  }

  // Names are unique in a workspace; of two equal ones only the newer
  // could ever be found.
  static bool NamesRepeated(const std::vector<StoredHeader>& headers) {
    std::set<std::string> names;
    for (const StoredHeader& h : headers) {
      if (!names.insert(h.name.Trimmed()).second) return true;
    }
    return false;
  }

  TextFile& file_;
  ReadOutcome outcome_ = ReadOutcome::Done;
};

}  // namespace

ReadOutcome ReadWorkspaceFile(TextFile& file, StoredWorkspace& stored) {
  return WorkspaceReader(file).Read(stored);
}

namespace {

MatrixKind KindOf(Int16 code) {
  if (code == kEigenvectorsCode) return MatrixKind::Eigenvectors;
  if (code == kReducedCode) return MatrixKind::Reduced;
  return MatrixKind::Plain;  // code 1 or less
}

void Restore(Session& s) {
  std::unique_ptr<TextFile> file = OpenForReading(s, s.command.argument[1].fileName);
  if (!file) {
    ReportError(s, kNotRead, 0, 0);
    return;
  }
  StoredWorkspace stored;
  const ReadOutcome outcome = ReadWorkspaceFile(*file, stored);
  (void)CloseFile(file);  // reading is over either way
  if (outcome != ReadOutcome::Done) {
    ReportUnreadableFile(s, outcome);
    return;
  }

  Workspace& ws = s.workspace;
  ClearWorkspace(ws);
  for (std::size_t k = 0; k < stored.entries.size(); ++k) {
    ws.pool[static_cast<int>(k) + 1] = stored.entries[k];
  }
  // Each record becomes the newest in turn, so the file's first record
  // (the newest when it was stored) ends up the oldest. Headers take their
  // saved starts: nothing is allocated or moved.
  for (const StoredHeader& record : stored.headers) {
    MatrixHeader* h = LinkNewHeader(ws);
    h->name = record.name;
    h->start = record.start;
    h->rows = record.rows;
    h->cols = record.cols;
    h->count = static_cast<Int16>(record.Count());
    h->kind = KindOf(record.kindCode);
    if (HasSourceName(record.kindCode)) h->sourceName = record.sourceName;
  }
  // A file without matrices (only a hand-made one can be) leaves the
  // workspace empty, and an empty workspace has all of the pool free.
  ws.firstFree = stored.headers.empty() ? Int16{1} : stored.firstFree;
}

}  // namespace

void EXEC06(Session& s) {
  switch (s.command.code) {
    case kStore: Store(s); break;
    case kRestore: Restore(s); break;
    default: break;
  }
}

}  // namespace quelmar
