// PROC: the store's operations on the session's workspace.
#include "workspace/session_store.hpp"

#include <algorithm>
#include <cstring>

#include "base/error_report.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {

namespace {

// Imaginary part of eigenvalue k (1..n) of an Eigenvectors matrix: row k
// of its stored column n + 2.
Real EigenvalueImaginary(const Workspace& ws, const MatrixHeader& h, int k) {
  return ws.pool[ElementPosition(h.start, k, h.rows + 2, h.rows)];
}

// The eigenvalue columns can be read only when the header really carries
// them (a restored file is checked for this, but nothing else is).
bool HasEigenvalueColumns(const MatrixHeader& h) {
  return h.kind == MatrixKind::Eigenvectors && h.rows >= 1 &&
         h.cols == h.rows + 2;
}

// n entries from one place of the pool to another that does not overlap
// it. Argument blocks are mostly a few dozen entries: those are copied
// eight at a time in place of a call to memcpy, which cost more than the
// copy itself.
void CopyEntries(const Real* from, int n, Real* to) {
  if (n > 64) {
    std::copy_n(from, n, to);
    return;
  }
  int k = 0;
  for (; k + 8 <= n; k += 8) std::memcpy(to + k, from + k, 8 * sizeof(Real));
  for (; k < n; ++k) to[k] = from[k];
}

}  // namespace

bool EnsureRoom(Session& s, int n) {
  if (MakeRoom(s.workspace, n)) return true;
  ReportError(s, kWorkspaceFull, 0, 0);
  s.command.code = kCodeCancel;
  return false;
}

MatrixHeader* CreateMatrix(Session& s, int rows, int cols, int extra,
                           int nameArgument) {
  return CreateNamedMatrix(s, rows, cols, extra,
                           s.command.argument[nameArgument].newName);
}

MatrixHeader* CreateNamedMatrix(Session& s, int rows, int cols, int extra,
                                const MatrixName& name) {
  Shortage shortage = Shortage::None;
  MatrixHeader* h = AllocateMatrix(s.workspace, rows, cols, extra, name, shortage);
  if (h != nullptr) return h;
  ReportError(s, kWorkspaceFull, 0, 0);
  // Only a request the compacted pool cannot hold cancels the command.
  if (shortage == Shortage::NoRoom) s.command.code = kCodeCancel;
  return nullptr;
}

bool CopyArgumentBlock(Session& s, ArgumentRecord& record) {
  Workspace& ws = s.workspace;
  const MatrixHeader& h = *record.header;
  const int rowCount = std::max<int>(record.rowCount, 0);
  const int colCount = std::max<int>(record.colCount, 0);
  const bool eigen = h.kind == MatrixKind::Eigenvectors;
  const int needed = rowCount * colCount + (eigen ? 2 * rowCount : 0);
  if (ws.FreeArea() < needed && !EnsureRoom(s, needed)) return false;
  ws.lastFree = static_cast<Int16>(ws.lastFree - needed);
  record.blockStart = static_cast<Int16>(ws.lastFree + 1);
  const int b = record.blockStart;
  // Column by column, or all at once when they are whole columns: the
  // copy lies above every stored matrix, so the two never overlap.
  if (record.firstRow == 1 && rowCount == h.rows) {
    if (rowCount * colCount > 0) {
      CopyEntries(&ws.pool[ElementPosition(h.start, 1, record.firstCol, h.rows)],
                  rowCount * colCount, &ws.pool[b]);
    }
  } else {
    for (int j = 1; rowCount > 0 && j <= colCount; ++j) {
      const int from = ElementPosition(h.start, record.firstRow,
                                       record.firstCol + j - 1, h.rows);
      CopyEntries(&ws.pool[from], rowCount, &ws.pool[ElementPosition(b, 1, j, rowCount)]);
    }
  }
  if (eigen && HasEigenvalueColumns(h)) {
    const int n = h.rows;
    for (int k = 1; k <= rowCount; ++k) {
      const int e = record.firstCol + k - 1;  // eigenvalue of block column k
      if (e < 1 || e > n) continue;
      ws.pool[ElementPosition(b, k, colCount + 1, rowCount)] =
          ws.pool[ElementPosition(h.start, e, n + 1, n)];
      ws.pool[ElementPosition(b, k, colCount + 2, rowCount)] =
          ws.pool[ElementPosition(h.start, e, n + 2, n)];
    }
  }
  return true;
}

void SelectEigenvectorColumns(const Workspace& ws, ArgumentRecord& record) {
  const MatrixHeader* h = record.header;
  if (h != nullptr && HasEigenvalueColumns(*h)) {
    const int n = h->rows;
    if (record.lastCol > n) record.lastCol = static_cast<Int16>(n);
    if (record.firstCol > 1 && record.firstCol <= n &&
        0.0f > EigenvalueImaginary(ws, *h, record.firstCol)) {
      --record.firstCol;
    }
    if (record.lastCol >= 1 && record.lastCol < n &&
        EigenvalueImaginary(ws, *h, record.lastCol) > 0.0f) {
      ++record.lastCol;
    }
  }
  record.rowCount = static_cast<Int16>(record.lastRow - record.firstRow + 1);
  record.colCount = static_cast<Int16>(record.lastCol - record.firstCol + 1);
}

}  // namespace quelmar
