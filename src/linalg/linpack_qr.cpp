// LINPAC, QR decomposition: SQRDC (Householder QR with column pivoting)
// and SQRSL (applying its transformations). The steps, loop bounds and
// tests are those of the published routines; the departures are listed
// with each routine in linpack.hpp.
#include <cmath>

#include "linalg/blas.hpp"
#include "linalg/linpack.hpp"
#include "linalg/pool_views.hpp"

namespace quelmar {

namespace {

constexpr int kDotsAtOnce = 8;

// Applies Householder transformation j of the decomposition to the vector
// at v: its leading component qraux(j) stands in for x(j, j) while the
// transformation is applied. The caller skips transformations with
// qraux(j) = 0, so the division is never by zero.
void ApplyTransformation(const Block& X, const Vector& Qraux, int n, int j,
                         int v) {
  EntryPool& pool = X.pool;
  const int vj = v + j - 1;
  const Real temp = X(j, j);
  X(j, j) = Qraux(j);
  const Real t = -SDOT(pool, n - j + 1, X.At(j, j), vj) / X(j, j);
  SAXPY(pool, n - j + 1, t, X.At(j, j), vj);
  X(j, j) = temp;
}

// Transformation ja to the vector at va and transformation jb to the
// vector at vb, two different vectors: each as ApplyTransformation does
// it, but with the two dot products formed side by side (the longer one's
// first terms alone), each still added from its first row down.
void ApplyTwoTransformations(const Block& X, const Vector& Qraux, int n,
                             int ja, int va, int jb, int vb) {
  EntryPool& pool = X.pool;
  const Real keptA = X(ja, ja);
  X(ja, ja) = Qraux(ja);
  const Real keptB = X(jb, jb);
  if (jb != ja) X(jb, jb) = Qraux(jb);

  const Real* xa = &pool[X.At(ja, ja)];
  const Real* ya = &pool[va + ja - 1];
  const Real* xb = &pool[X.At(jb, jb)];
  const Real* yb = &pool[vb + jb - 1];
  Real sa = 0.0f;
  Real sb = 0.0f;
  if (ja <= jb) {
    const int head = jb - ja;
    for (int k = 0; k < head; ++k) sa = sa + xa[k] * ya[k];
    for (int k = 0; k < n - jb + 1; ++k) {
      sa = sa + xa[head + k] * ya[head + k];
      sb = sb + xb[k] * yb[k];
    }
  } else {
    const int head = ja - jb;
    for (int k = 0; k < head; ++k) sb = sb + xb[k] * yb[k];
    for (int k = 0; k < n - ja + 1; ++k) {
      sa = sa + xa[k] * ya[k];
      sb = sb + xb[head + k] * yb[head + k];
    }
  }
  const Real ta = -sa / X(ja, ja);
  const Real tb = -sb / X(jb, jb);
  SAXPY(pool, n - ja + 1, ta, X.At(ja, ja), va + ja - 1);
  SAXPY(pool, n - jb + 1, tb, X.At(jb, jb), vb + jb - 1);

  if (jb != ja) X(jb, jb) = keptB;
  X(ja, ja) = keptA;
}

// True when the n-vectors at u and v share no entry.
bool Apart(int u, int v, int n) { return u + n <= v || v + n <= u; }

}  // namespace

void SQRDC(EntryPool& pool, int x, int n, int p, int qraux, PivotVector& jpvt,
           int work, bool job) {
  const Block X{pool, x, n};
  const Vector Qraux{pool, qraux};
  const Vector Work{pool, work};

  // Free columns pl..pu: all of them with pivoting, none without.
  int pl = 1;
  int pu = 0;
  if (job) {
    for (int j = 1; j <= p; ++j) jpvt[j] = static_cast<Int16>(j);
    pu = p;
  }

  // The norms of the free columns.
  for (int j = pl; j <= pu; ++j) {
    Qraux(j) = SNRM2(pool, n, X.At(1, j));
    Work(j) = Qraux(j);
  }

  // The Householder reduction.
  const int lup = MIN0(static_cast<Int16>(n), static_cast<Int16>(p));
  for (int l = 1; l <= lup; ++l) {
    if (pl <= l && l < pu) {
      // Bring the free column of largest reduced norm into position l;
      // the first of equal norms wins.
      Real maxnrm = 0.0f;
      int maxj = l;
      for (int j = l; j <= pu; ++j) {
        if (Qraux(j) > maxnrm) {
          maxnrm = Qraux(j);
          maxj = j;
        }
      }
      if (maxj != l) {
        SSWAP(pool, n, X.At(1, l), X.At(1, maxj));
        Qraux(maxj) = Qraux(l);
        Work(maxj) = Work(l);
        const Int16 jp = jpvt[maxj];
        jpvt[maxj] = jpvt[l];
        jpvt[l] = jp;
      }
    }
    Qraux(l) = 0.0f;
    if (l == n) continue;  // no transformation for the last row

    // The Householder transformation for column l.
    Real nrmxl = SNRM2(pool, n - l + 1, X.At(l, l));
    if (nrmxl == 0.0f) continue;
    if (X(l, l) != 0.0f) nrmxl = SIGN(nrmxl, X(l, l));
    SSCAL(pool, n - l + 1, 1.0f / nrmxl, X.At(l, l));
    // x(l, l)/nrmxl is not negative, so this is at least 1.
    X(l, l) = 1.0f + X(l, l);

    // Apply it to the remaining columns, updating the norms. The columns
    // are independent of each other, so the dot products of up to eight
    // of them are formed side by side before their updates.
    for (int j0 = l + 1; j0 <= p; j0 += kDotsAtOnce) {
      const int count = p - j0 + 1 < kDotsAtOnce ? p - j0 + 1 : kDotsAtOnce;
      Real dots[kDotsAtOnce];
      DotsSideBySide(pool, n - l + 1, X.At(l, l), X.At(l, j0), n, count,
                     dots);
      Real factors[kDotsAtOnce];
      for (int c = 0; c < count; ++c) factors[c] = -dots[c] / X(l, l);
      AxpysSideBySide(pool, n - l + 1, factors, X.At(l, l), X.At(l, j0), n,
                      count);
      for (int j = j0; j < j0 + count; ++j) {
        if (j < pl || j > pu) continue;
        if (Qraux(j) == 0.0f) continue;
        // work(j) is the norm qraux(j) was last computed as, so it is not
        // zero either.
        const Real ratio = std::fabs(X(l, j)) / Qraux(j);
        Real tt = 1.0f - ratio * ratio;
        tt = AMAX1(tt, 0.0f);
        const Real t2 = tt;
        const double growth = static_cast<double>(Qraux(j)) / Work(j);
        tt = static_cast<Real>(1.0 + 0.05 * static_cast<double>(tt) *
                                         (growth * growth));
        if (tt != 1.0f) {
          Qraux(j) = Qraux(j) * std::sqrt(t2);
        } else {
          // Too much cancellation: recompute the norm.
          Qraux(j) = SNRM2(pool, n - l, X.At(l + 1, j));
          Work(j) = Qraux(j);
        }
      }
    }

    // Save the transformation.
    Qraux(l) = X(l, l);
    X(l, l) = -nrmxl;
  }
}

void SQRSL(EntryPool& pool, int x, int n, int k, int qraux, int y, int qy,
           int qty, int b, int rsd, bool job) {
  const Block X{pool, x, n};
  const Vector Qraux{pool, qraux};
  const Vector Y{pool, y};
  const Vector Qy{pool, qy};
  const Vector Qty{pool, qty};
  const Vector B{pool, b};
  const Vector Rsd{pool, rsd};

  const int ju = MIN0(static_cast<Int16>(k), static_cast<Int16>(n - 1));

  // One row, or no transformation to apply.
  if (ju == 0) {
    if (!job) Qy(1) = Y(1);
    Qty(1) = Y(1);
    if (job) {
      if (X(1, 1) != 0.0f) B(1) = Y(1) / X(1, 1);
      Rsd(1) = 0.0f;
    }
    return;
  }

  if (!job && Apart(qy, y, n) && Apart(qy, qty, n)) {
    // Q * y and trans(Q) * y side by side. qy is a copy of y that nothing
    // else touches, and y is read only by the two copies (it may be qty),
    // so the two sequences of transformations, each in its own order, can
    // take turns: no value changes, and each pair of dot products overlaps.
    SCOPY(pool, n, y, qy);
    SCOPY(pool, n, y, qty);
    int down = ju;  // the next transformation for qy
    int up = 1;     // the next for qty
    for (;;) {
      while (down >= 1 && Qraux(down) == 0.0f) --down;
      while (up <= ju && Qraux(up) == 0.0f) ++up;
      if (down >= 1 && up <= ju) {
        ApplyTwoTransformations(X, Qraux, n, down--, qy, up++, qty);
      } else if (down >= 1) {
        ApplyTransformation(X, Qraux, n, down--, qy);
      } else if (up <= ju) {
        ApplyTransformation(X, Qraux, n, up++, qty);
      } else {
        return;
      }
    }
  }

  if (!job) {
    // Q * y, finished before y is copied into qty (they may share).
    SCOPY(pool, n, y, qy);
    for (int j = ju; j >= 1; --j) {
      if (Qraux(j) != 0.0f) ApplyTransformation(X, Qraux, n, j, qy);
    }
  }

  // trans(Q) * y.
  SCOPY(pool, n, y, qty);
  for (int j = 1; j <= ju; ++j) {
    if (Qraux(j) != 0.0f) ApplyTransformation(X, Qraux, n, j, qty);
  }

  if (!job) return;

  // The coefficients b and the residual rsd.
  SCOPY(pool, k, qty, b);
  if (k < n) SCOPY(pool, n - k, Qty.At(k + 1), Rsd.At(k + 1));
  for (int i = 1; i <= k; ++i) Rsd(i) = 0.0f;

  // Back substitution with R; a zero diagonal element ends it silently.
  for (int j = k; j >= 1; --j) {
    if (X(j, j) == 0.0f) break;
    B(j) = B(j) / X(j, j);
    if (j != 1) {
      const Real t = -B(j);
      SAXPY(pool, j - 1, t, X.At(1, j), b);
    }
  }

  for (int j = ju; j >= 1; --j) {
    if (Qraux(j) != 0.0f) ApplyTransformation(X, Qraux, n, j, rsd);
  }
}

}  // namespace quelmar
