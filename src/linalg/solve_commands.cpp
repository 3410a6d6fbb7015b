// Solve A X = B, column by column: through the LU factorisation for a
// square A without a stated rank, otherwise as a basic least-squares
// solution through the QR decomposition with column pivoting.
#include <ostream>

#include "base/error_report.hpp"
#include "base/session.hpp"
#include "linalg/blas.hpp"
#include "linalg/computing_commands.hpp"
#include "linalg/linpack.hpp"
#include "workspace/number_format.hpp"
#include "workspace/session_store.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace computing {

namespace {

void WriteColumnHeader(Session& s, int q, int j, const char* what) {
  if (q > 1) {
    s.out() << "Column " << j << " of the " << what << ":\n";
  } else {
    s.out() << "The " << what << ":\n";
  }
}

// The LU path. z lies below the copy of B; the result may lie over z and
// that copy, so the solutions are copied down only at the end. Returns
// false when the factors were refused and the result withdrawn.
bool SolveByLU(Session& s, const ArgumentRecord& a, const ArgumentRecord& b,
               MatrixHeader& result) {
  EntryPool& pool = s.workspace.pool;
  const int n = a.rowCount;
  const int q = b.colCount;
  const int z = b.blockStart - n;
  PivotVector pivots;
  Real rcond = 0.0f;
  SGECO(pool, a.blockStart, n, pivots, rcond, z);
  if (RefusedAsSingular(rcond)) {
    ReportError(s, kSingular, 0, 0);
    DeleteMatrix(s.workspace, s.workspace.newest);
    return false;
  }
  for (int j = 1; j <= q; ++j) {
    s.out() << '\n';
    WriteColumnHeader(s, q, j, "solution");
    const int column = ElementPosition(b.blockStart, 1, j, n);
    SGESL(pool, a.blockStart, n, pivots, column);
    WriteVectorLine(s, column, n);
  }
  SCOPY(pool, n * q, b.blockStart, result.start);
  return true;
}

// The QR path: one decomposition, then for every column of B the
// coefficients of the first r pivot columns, zeros elsewhere, and the
// residual recomputed from A as stored.
void SolveByQR(Session& s, const ArgumentRecord& a, const ArgumentRecord& b,
               int r, MatrixHeader& result) {
  EntryPool& pool = s.workspace.pool;
  const int n = a.rowCount;
  const int p = a.colCount;
  const int q = b.colCount;
  const int qraux = b.blockStart - p;
  const int work = qraux - p;  // then the coefficients
  const int qty = work - n;    // also the residual
  PivotVector pivots;
  SQRDC(pool, a.blockStart, n, p, qraux, pivots, work, true);
  for (int j = 1; j <= q; ++j) {
    const int y = ElementPosition(b.blockStart, 1, j, n);
    // With rank 0 no coefficient is used, and a matrix without columns
    // has no x(1, 1) and no room for b(1): the fit is skipped.
    if (r > 0) {
      SQRSL(pool, a.blockStart, n, r, qraux, y, 0, qty, work, qty, true);
    }
    const int x = ElementPosition(result.start, 1, j, p);
    for (int c = 0; c < p; ++c) pool[x + c] = 0.0f;
    for (int i = 1; i <= r; ++i) pool[x + pivots[i] - 1] = pool[work + i - 1];

    s.out() << '\n';
    WriteColumnHeader(s, q, j, "solution");
    WriteVectorLine(s, x, p);
    s.out() << '\n';
    WriteColumnHeader(s, q, j, "residual");
    ScreenLine line(s);
    for (int i = 1; i <= n; ++i) {
      Real sum = 0.0f;
      for (int c = 1; c <= p; ++c) {
        const Real term = pool[x + c - 1] * StoredElement(s, a, i, c);
        sum = term + sum;
      }
      line.Number(pool[y + i - 1] - sum);
      line.Char(' ');
    }
    line.EndLine();
  }
}

}  // namespace

void Solve(Session& s) {
  const int k = MatrixRecord(s);
  const ArgumentRecord& a = s.command.argument[k];
  const ArgumentRecord& b = s.command.argument[k + 1];
  const int n = a.rowCount;
  const int p = a.colCount;
  const int q = b.colCount;
  const bool byLU = k == 1 && n == p;
  if (TooManyColumns(s, p)) return;
  const int extra = byLU ? n - n * q : 2 * p + n;
  MatrixHeader* result = CreateMatrix(s, p, q, extra, k + 2);
  if (result == nullptr) return;
  if (byLU) {
    if (!SolveByLU(s, a, b, *result)) return;
  } else {
    SolveByQR(s, a, b, EffectiveRank(s, k), *result);
  }
  WriteStoredAs(s, q > 1, "This solution is stored as the column of ",
                "These solutions are stored as the columns of ", *result);
}

}  // namespace computing
}  // namespace quelmar
