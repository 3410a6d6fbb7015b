// EXEC11: Augment, Columns, Rows, Copy and Rename.
//
// Every matrix argument except Rename's arrives as a column-major copy of
// its selection; row and column numbers count within that selection.
#include "base/command_table.hpp"
#include "base/error_report.hpp"
#include "base/modules.hpp"
#include "base/session.hpp"
#include "workspace/session_store.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

// Copies count entries in increasing position order; safe when the
// destination lies at or below the source.
void MoveEntries(EntryPool& pool, int from, int to, int count) {
  for (int k = 0; k < count; ++k) pool[to + k] = pool[from + k];
}

void Augment(Session& s) {
  const ArgumentRecord& a = s.command.argument[1];
  const ArgumentRecord& b = s.command.argument[2];
  MatrixHeader* h = CreateMatrix(s, a.rowCount, a.colCount + b.colCount, 0, 3);
  if (h == nullptr) return;
  // Both blocks are column-major with the same number of rows, so B's
  // entries right after A's are B's columns to the right of A's.
  const int sizeA = a.rowCount * a.colCount;
  MoveEntries(s.workspace.pool, a.blockStart, h->start, sizeA);
  MoveEntries(s.workspace.pool, b.blockStart, h->start + sizeA,
              a.rowCount * b.colCount);
}

// Columns and Rows: records 1..k are the numbers, k + 1 the matrix and
// k + 2 the new name.
void SelectColumnsOrRows(Session& s, bool columns) {
  const int k = s.command.argumentCount - 2;
  const ArgumentRecord& m = s.command.argument[k + 1];
  const int limit = columns ? m.colCount : m.rowCount;
  for (int i = 1; i <= k; ++i) {
    if (s.command.argument[i].integer > limit) {
      ReportError(s, kNoSuchRowOrColumn, 0, 0);
      return;
    }
  }
  const int rows = columns ? m.rowCount : k;
  const int cols = columns ? k : m.colCount;
  MatrixHeader* h = CreateMatrix(s, rows, cols, 0, k + 2);
  if (h == nullptr) return;
  EntryPool& pool = s.workspace.pool;
  for (int i = 1; i <= k; ++i) {
    const int chosen = s.command.argument[i].integer;
    if (columns) {
      for (int r = 1; r <= rows; ++r) {
        pool[ElementPosition(h->start, r, i, rows)] =
            pool[ElementPosition(m.blockStart, r, chosen, m.rowCount)];
      }
    } else {
      for (int c = 1; c <= cols; ++c) {
        pool[ElementPosition(h->start, i, c, rows)] =
            pool[ElementPosition(m.blockStart, chosen, c, m.rowCount)];
      }
    }
  }
}

// The result may take the place of the argument copy itself (extra of
// minus its size), so a matrix of up to half the pool can be copied when
// it is alone. The new matrix starts at or below the copy, and the entries
// move toward lower positions, each read before it is overwritten. Only
// the selected columns are copied: an eigenvector matrix's copy carries
// its eigenvalue columns after them.
void Copy(Session& s) {
  const ArgumentRecord& m = s.command.argument[1];
  const int size = m.rowCount * m.colCount;
  MatrixHeader* h = CreateMatrix(s, m.rowCount, m.colCount, -size, 2);
  if (h == nullptr) return;
  MoveEntries(s.workspace.pool, m.blockStart, h->start, size);
}

// Only the name changes: the place in the directory, the entries, the
// kind and the source name stay.
void Rename(Session& s) {
  s.command.argument[1].header->name = s.command.argument[2].newName;
}

}  // namespace

void EXEC11(Session& s) {
  switch (s.command.code) {
    case kAugment: Augment(s); break;
    case kColumns: SelectColumnsOrRows(s, true); break;
    case kRows: SelectColumnsOrRows(s, false); break;
    case kCopy: Copy(s); break;
    case kRename: Rename(s); break;
    default: break;
  }
}

}  // namespace quelmar
