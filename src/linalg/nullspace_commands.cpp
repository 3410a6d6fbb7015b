// Nullspace and Orthonormalize: bases taken from the QR decomposition with
// column pivoting, for the rank the user states (full rank otherwise).
#include <ostream>

#include "interpreter/session.hpp"
#include "linalg/computing_commands.hpp"
#include "linalg/linpack.hpp"

namespace quelmar {
namespace computing {

// Every column beyond the first r pivot columns, expressed through them:
// the basis vector holds the least-squares coefficients at the positions
// of those pivot columns and -1 at the position of the column it
// eliminates.
void Nullspace(Session& s) {
  const int k = MatrixRecord(s);
  const ArgumentRecord& a = s.argument[k];
  const int n = a.rowCount;
  const int p = a.colCount;
  const int r = EffectiveRank(s, k);
  // Decided from the dimensions and the stated rank alone.
  if (r == p) {
    s.out() << "\nThe nullspace is the zero subspace.\n";
    return;
  }
  if (TooManyColumns(s, p)) return;
  MatrixHeader* result = CreateMatrix(s, p, p - r, 2 * p + 2 * n, k + 1);
  if (result == nullptr) return;

  EntryPool& pool = s.workspace.pool;
  const int qraux = a.blockStart - p;
  const int work = qraux - p;  // then the coefficients
  const int y = work - n;
  const int qty = y - n;  // also the residual
  PivotVector pivots;
  SQRDC(pool, a.blockStart, n, p, qraux, pivots, work, true);
  const int count = p - r;
  for (int m = r + 1; m <= p; ++m) {
    const int t = m - r;
    // The decomposition has overwritten the copy: the column comes from A
    // as stored.
    for (int i = 1; i <= n; ++i) {
      pool[y + i - 1] = StoredElement(s, a, i, pivots[m]);
    }
    SQRSL(pool, a.blockStart, n, r, qraux, y, 0, qty, work, qty, true);
    const int v = ElementPosition(result->start, 1, t, p);
    for (int c = 0; c < p; ++c) pool[v + c] = 0.0f;
    for (int i = 1; i <= r; ++i) pool[v + pivots[i] - 1] = pool[work + i - 1];
    pool[v + pivots[m] - 1] = -1.0f;

    s.out() << '\n';
    if (count > 1) {
      s.out() << "Basis vector number " << t << ":\n";
    } else {
      s.out() << "The basis vector:\n";
    }
    WriteVectorLine(s, v, p);
  }
  WriteStoredAs(s, count > 1, "This basis vector is stored as the column of ",
                "These basis vectors are stored as the columns of ", *result);
}

// The first r columns of Q, as Q e_m; nothing is written.
void Orthonormalize(Session& s) {
  const int k = MatrixRecord(s);
  const ArgumentRecord& a = s.argument[k];
  const int n = a.rowCount;
  const int p = a.colCount;
  const int r = EffectiveRank(s, k);
  if (TooManyColumns(s, p)) return;
  MatrixHeader* result = CreateMatrix(s, n, r, 2 * p + n, k + 1);
  if (result == nullptr) return;

  EntryPool& pool = s.workspace.pool;
  const int qraux = a.blockStart - p;
  const int work = qraux - p;
  const int y = qraux - n;  // over work, which SQRSL does not need
  PivotVector pivots;
  SQRDC(pool, a.blockStart, n, p, qraux, pivots, work, true);
  for (int m = 1; m <= r; ++m) {
    for (int i = 1; i <= n; ++i) pool[y + i - 1] = i == m ? 1.0f : 0.0f;
    SQRSL(pool, a.blockStart, n, r, qraux, y,
          ElementPosition(result->start, 1, m, n), y, 0, 0, false);
  }
}

}  // namespace computing
}  // namespace quelmar
