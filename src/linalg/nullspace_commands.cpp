// Nullspace and Orthonormalize: bases taken from the QR decomposition with
// column pivoting, for the rank the user states (full rank otherwise).
#include <ostream>

#include "base/session.hpp"
#include "linalg/blas.hpp"
#include "linalg/computing_commands.hpp"
#include "linalg/linpack.hpp"
#include "workspace/session_store.hpp"

namespace quelmar {
namespace computing {

namespace {

constexpr int kVectorsAtOnce = 8;

// Householder transformation j of the decomposition at x (n rows, qraux
// from SQRDC) applied to each of count vectors of n entries, vector c at
// v + c * stride, exactly as SQRSL applies it to one: qraux(j) stands in
// for x(j, j) meanwhile, t := -(the dot product over rows j..n) / x(j, j),
// then SAXPY. The vectors are independent, so their dot products are
// formed side by side. The caller skips transformations with qraux(j) = 0.
void ApplyToVectors(EntryPool& pool, int x, int n, int qraux, int j, int v,
                    int stride, int count) {
  const int xjj = ElementPosition(x, j, j, n);
  const Real kept = pool[xjj];
  pool[xjj] = pool[qraux + j - 1];
  const int length = n - j + 1;
  for (int c0 = 0; c0 < count; c0 += kVectorsAtOnce) {
    const int group =
        count - c0 < kVectorsAtOnce ? count - c0 : kVectorsAtOnce;
    const int first = v + c0 * stride + j - 1;
    Real dots[kVectorsAtOnce];
    DotsSideBySide(pool, length, xjj, first, stride, group, dots);
    Real factors[kVectorsAtOnce];
    for (int c = 0; c < group; ++c) factors[c] = -dots[c] / pool[xjj];
    AxpysSideBySide(pool, length, factors, xjj, first, stride, group);
  }
  pool[xjj] = kept;
}

}  // namespace

void NullspaceBasis(Session& s, const ArgumentRecord& a, int r,
                    const MatrixHeader& result, PivotVector& pivots) {
  EntryPool& pool = s.workspace.pool;
  const int n = a.rowCount;
  const int p = a.colCount;
  const int x = a.blockStart;
  const int qraux = x - p;
  const int work = qraux - p;  // then the coefficients
  const int y = work - n;
  const int qty = y - n;  // also the residual
  SQRDC(pool, x, n, p, qraux, pivots, work, true);

  const int count = p - r;
  if (n > p || r < 1 || n < 2) {
    // One SQRSL call per basis vector: its column of the result has no
    // room for y, or there is no transformation (SQRSL's special case).
    for (int m = r + 1; m <= p; ++m) {
      const int v = ElementPosition(result.start, 1, m - r, p);
      // The decomposition has overwritten the copy: the column comes from
      // A as stored.
      for (int i = 1; i <= n; ++i) {
        pool[y + i - 1] = StoredElement(s, a, i, pivots[m]);
      }
      SQRSL(pool, x, n, r, qraux, y, 0, qty, work, qty, true);
      for (int c = 0; c < p; ++c) pool[v + c] = 0.0f;
      for (int i = 1; i <= r; ++i) {
        pool[v + pivots[i] - 1] = pool[work + i - 1];
      }
      pool[v + pivots[m] - 1] = -1.0f;
    }
    return;
  }

  // What SQRSL does for each basis vector, done for all of them together,
  // each in the leading n entries of its own column of the result: y (the
  // column of A as stored, the copy being overwritten), trans(Q) y, then
  // the coefficients b, solved with R in place of trans(Q) y (1..r). The
  // scratch vectors end as the call for the last vector leaves them.
  // It matters: stale pool contents can show in a stored workspace file.
  const MatrixHeader& stored = *a.header;
  for (int t = 1; t <= count; ++t) {
    const int from = ElementPosition(stored.start, a.firstRow,
                                     a.firstCol + pivots[r + t] - 1,
                                     stored.rows);
    const int v = ElementPosition(result.start, 1, t, p);
    for (int i = 0; i < n; ++i) pool[v + i] = pool[from + i];
  }
  const int last = ElementPosition(result.start, 1, count, p);
  for (int i = 0; i < n; ++i) pool[y + i] = pool[last + i];
  const int ju = r < n - 1 ? r : n - 1;
  for (int j = 1; j <= ju; ++j) {
    if (pool[qraux + j - 1] != 0.0f) {
      ApplyToVectors(pool, x, n, qraux, j, result.start, p, count);
    }
  }
  // The residual of the last vector, in qty: trans(Q) y with its first r
  // entries zero, the transformations applied from the last down.
  for (int i = r; i < n; ++i) pool[qty + i] = pool[last + i];
  for (int i = 0; i < r; ++i) pool[qty + i] = 0.0f;
  for (int j = ju; j >= 1; --j) {
    if (pool[qraux + j - 1] != 0.0f) {
      ApplyToVectors(pool, x, n, qraux, j, qty, n, 1);
    }
  }
  // Back substitution, from the last row up; a zero diagonal element of R
  // ends it silently, for every vector alike.
  Real factors[kPivotCount];
  for (int j = r; j >= 1; --j) {
    const Real diagonal = pool[ElementPosition(x, j, j, n)];
    if (diagonal == 0.0f) break;
    for (int t = 0; t < count; ++t) {
      Real& bj = pool[result.start + t * p + j - 1];
      bj = bj / diagonal;
      factors[t] = -bj;
    }
    if (j != 1) {
      AxpysSideBySide(pool, j - 1, factors, ElementPosition(x, 1, j, n),
                      result.start, p, count);
    }
  }
  // Each vector: the coefficients at the positions of the pivot columns
  // and -1 at that of the column it eliminates. b passes through work,
  // where the last one stays.
  for (int m = r + 1; m <= p; ++m) {
    const int v = ElementPosition(result.start, 1, m - r, p);
    SCOPY(pool, r, v, work);
    for (int c = 0; c < p; ++c) pool[v + c] = 0.0f;
    for (int i = 1; i <= r; ++i) pool[v + pivots[i] - 1] = pool[work + i - 1];
    pool[v + pivots[m] - 1] = -1.0f;
  }
}

// Every column beyond the first r pivot columns, expressed through them:
// the basis vector holds the least-squares coefficients at the positions
// of those pivot columns and -1 at the position of the column it
// eliminates.
void Nullspace(Session& s) {
  const int k = MatrixRecord(s);
  const ArgumentRecord& a = s.command.argument[k];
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

  PivotVector pivots;
  NullspaceBasis(s, a, r, *result, pivots);
  const int count = p - r;
  for (int t = 1; t <= count; ++t) {
    s.out() << '\n';
    if (count > 1) {
      s.out() << "Basis vector number " << t << ":\n";
    } else {
      s.out() << "The basis vector:\n";
    }
    WriteVectorLine(s, ElementPosition(result->start, 1, t, p), p);
  }
  WriteStoredAs(s, count > 1, "This basis vector is stored as the column of ",
                "These basis vectors are stored as the columns of ", *result);
}

// The first r columns of Q, as Q e_m; nothing is written.
void Orthonormalize(Session& s) {
  const int k = MatrixRecord(s);
  const ArgumentRecord& a = s.command.argument[k];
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
  if (r == 0) return;
  // Column m := Q e_m as SQRSL forms it (e_m, then the transformations
  // from the last down), for all columns at once.
  const int q = result->start;
  for (int m = 1; m <= r; ++m) {
    const int column = ElementPosition(q, 1, m, n);
    for (int i = 1; i <= n; ++i) pool[column + i - 1] = i == m ? 1.0f : 0.0f;
  }
  const int ju = r < n - 1 ? r : n - 1;
  for (int j = ju; j >= 1; --j) {
    if (pool[qraux + j - 1] != 0.0f) {
      ApplyToVectors(pool, a.blockStart, n, qraux, j, q, n, r);
    }
  }
  // SQRSL also leaves trans(Q) e_m in y; the scratch ends as its last call
  // would leave it.
  // It matters: stale pool contents can show in a stored workspace file.
  for (int i = 1; i <= n; ++i) pool[y + i - 1] = i == r ? 1.0f : 0.0f;
  for (int j = 1; j <= ju; ++j) {
    if (pool[qraux + j - 1] != 0.0f) {
      ApplyToVectors(pool, a.blockStart, n, qraux, j, y, n, 1);
    }
  }
}

}  // namespace computing
}  // namespace quelmar
