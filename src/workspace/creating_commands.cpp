// EXEC12: Create, Zero, Identity, Enter, Change and Insert.
//
// Enter and Change share one entry dialog. Typed values go into a block
// (Enter's scratch block, Change's argument copy) and reach the stored
// matrix in one step after the last entry, so a canceled dialog changes
// nothing that is stored.
#include <ostream>
#include <string>

#include "base/command_table.hpp"
#include "base/console_line.hpp"
#include "base/error_report.hpp"
#include "base/modules.hpp"
#include "base/session.hpp"
#include "workspace/number_format.hpp"
#include "workspace/number_reading.hpp"
#include "workspace/session_store.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

void FillZero(EntryPool& pool, int start, int rows, int cols) {
  for (int k = 0; k < rows * cols; ++k) pool[start + k] = 0.0f;
}

// Stored element (r, c) of header's matrix, for r = r1..r2 and c = c1..c2,
// := element (r - r1 + 1, c - c1 + 1) of the column-major block at source
// with r2 - r1 + 1 rows.
void CopyBlockInto(Workspace& ws, int r1, int r2, int c1, int c2, int source,
                   const MatrixHeader& header) {
  const int blockRows = r2 - r1 + 1;
  for (int r = r1; r <= r2; ++r) {
    for (int c = c1; c <= c2; ++c) {
      ws.pool[ElementPosition(header.start, r, c, header.rows)] =
          ws.pool[ElementPosition(source, r - r1 + 1, c - c1 + 1, blockRows)];
    }
  }
}

// A number right-aligned in two characters (wider when it needs more).
std::string RightAligned2(int n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), ' ');
  return digits;
}

// A cancel or quit word, or the end of the input, has been read.
bool Canceled(const Session& s, std::uint8_t code) {
  return s.command.code != code;
}

// Asks for entry (i, j) until the answer is empty or a valid number, or
// the dialog is canceled. value is the block entry shown and replaced.
void AskEntry(Session& s, int i, int j, Real& value, std::uint8_t code) {
  for (;;) {
    s.command.errorFlag = false;
    const std::string prompt =
        "Entry (" + RightAligned2(i) + "," + RightAligned2(j) + "): <" +
        FormatNumber(value, s.settings.decimalPlaces,
                     s.settings.roundingScale) +
        "> ";
    s.out() << prompt;
    int first = 0;
    int last = 0;
    ReadAnswerLine(s, first, last);
    if (Canceled(s, code) || first == 0) return;
    TextField text;
    for (int col = 1; col <= kLineWidth; ++col) text[col] = s.command.line[col];
    Real typed = value;
    ReadNumber(s, text, typed);
    if (!s.command.errorFlag) {
      value = typed;
      return;
    }
    // The carets stand around the answer, behind the prompt as written
    // (wider than FieldWidth + 18 when the value has more than 4 places).
    s.command.inputColumn = static_cast<int>(prompt.size());
    ReportError(s, kInvalidRealNumber, first, last);
  }
}

// Prompts for the entries of the column-major block at base that stands
// for rows r1..r2 and columns c1..c2 of a matrix, and writes the typed
// values into the block. Returns false when the dialog was canceled.
bool EntryDialog(Session& s, int base, int r1, int r2, int c1, int c2) {
  const std::uint8_t code = s.command.code;
  bool byColumns = false;
  if (r1 != r2 && c1 != c2) {
    s.out() << '\n' << "By rows or by columns? <ROWS> ";
    int first = 0;
    int last = 0;
    ReadAnswerLine(s, first, last);
    byColumns = first > 0 && s.command.line[first] == 'C';
  }
  if (!Canceled(s, code)) {
    s.out() << '\n';
    const int rows = r2 - r1 + 1;
    const int outerLast = byColumns ? c2 : r2;
    const int innerFirst = byColumns ? r1 : c1;
    const int innerLast = byColumns ? r2 : c2;
    for (int outer = byColumns ? c1 : r1;
         outer <= outerLast && !Canceled(s, code); ++outer) {
      for (int inner = innerFirst; inner <= innerLast && !Canceled(s, code);
           ++inner) {
        const int i = byColumns ? inner : outer;
        const int j = byColumns ? outer : inner;
        Real& value =
            s.workspace.pool[ElementPosition(base, i - r1 + 1, j - c1 + 1,
                                             rows)];
        AskEntry(s, i, j, value, code);
      }
    }
  }
  if (Canceled(s, code)) {
    // A quit word typed here ends only the dialog, not the program.
    s.command.code = kCodeCancel;
    ReportError(s, kNoChangesMade, 0, 0);
    return false;
  }
  return true;
}

// Create and Zero: a rows x cols matrix of zeros.
void CreateZero(Session& s) {
  const int rows = s.command.argument[1].integer;
  const int cols = s.command.argument[2].integer;
  MatrixHeader* h = CreateMatrix(s, rows, cols, 0, 3);
  if (h != nullptr) FillZero(s.workspace.pool, h->start, rows, cols);
}

void Identity(Session& s) {
  const int n = s.command.argument[1].integer;
  MatrixHeader* h = CreateMatrix(s, n, n, 0, 2);
  if (h == nullptr) return;
  FillZero(s.workspace.pool, h->start, n, n);
  for (int k = 1; k <= n; ++k) {
    s.workspace.pool[ElementPosition(h->start, k, k, n)] = 1.0f;
  }
}

// The new matrix is created (as zeros) before the dialog, so a canceled
// dialog leaves it in the workspace; the typed values wait in a scratch
// block at the top of the free area.
void Enter(Session& s) {
  const int rows = s.command.argument[1].integer;
  const int cols = s.command.argument[2].integer;
  MatrixHeader* h = CreateMatrix(s, rows, cols, rows * cols, 3);
  if (h == nullptr) return;
  Workspace& ws = s.workspace;
  FillZero(ws.pool, h->start, rows, cols);
  const int scratch = ws.lastFree - rows * cols + 1;
  FillZero(ws.pool, scratch, rows, cols);
  if (EntryDialog(s, scratch, 1, rows, 1, cols)) {
    CopyBlockInto(ws, 1, rows, 1, cols, scratch, *h);
  }
}

void Change(Session& s) {
  const ArgumentRecord& m = s.command.argument[1];
  if (EntryDialog(s, m.blockStart, m.firstRow, m.lastRow, m.firstCol,
                  m.lastCol)) {
    CopyBlockInto(s.workspace, m.firstRow, m.lastRow, m.firstCol, m.lastCol,
                  m.blockStart, *m.header);
  }
}

void Insert(Session& s) {
  const ArgumentRecord& a = s.command.argument[1];
  const ArgumentRecord& b = s.command.argument[2];
  CopyBlockInto(s.workspace, b.firstRow, b.lastRow, b.firstCol, b.lastCol,
                a.blockStart, *b.header);
}

}  // namespace

void EXEC12(Session& s) {
  switch (s.command.code) {
    case kCreate:
    case kZero: CreateZero(s); break;
    case kIdentity: Identity(s); break;
    case kEnter: Enter(s); break;
    case kChange: Change(s); break;
    case kInsert: Insert(s); break;
    default: break;
  }
}

}  // namespace quelmar
