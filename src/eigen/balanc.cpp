// BALANC: balancing of a real matrix before the eigenvalue computation.
#include <cmath>
#include <limits>

#include "eigen/eispack.hpp"
#include "linalg/pool_views.hpp"

namespace quelmar {

// BALANC(A, N, LOW, IGH, SCALE)
//
// Isolates eigenvalues by symmetric row and column exchanges (rows with
// zeros left of the diagonal are pushed down, columns with zeros below it
// pushed left), then scales rows and columns low..igh by powers of 2 until
// each row and its column have comparable norms. The eigenvalues are not
// changed.
//
//   a      in/out  start of the n x n block; the balanced matrix on return
//   n      in      order
//   low    out     first row and column that was not isolated
//   igh    out     last row and column that was not isolated
//   scale  out     start of an n-vector: for an isolated index m the index
//                  it was exchanged with (as a real); for low..igh the
//                  accumulated scale factor
//
// Departures from the published routine:
// - Radix 2, so that the scale factors are powers of 2 and B2 = 4; the
//   rescaling test (c + r) / f < 0.95 s of the later published version.
// - No leading-dimension argument: the block's leading dimension is n.
// - A row and column are also skipped, as those with a zero c or r are,
//   when c or r is subnormal or not finite, when c overflows while the
//   factor is chosen, or when the factor f or 1 / f is not finite. The
//   published loops that choose f never end for an infinite or NaN sum; a
//   factor beyond the single-precision range would turn the row into zeros
//   or infinities; and sums in the subnormal range round when they are
//   scaled, so that the test can accept a step that gains nothing and
//   the sweeps cycle for ever (rows (2.5, 2^-149) and (-2^-148, 0) swap
//   their off-diagonal entries on every sweep). For every matrix whose
//   sums are 0 or normal numbers and whose scaling stays within range the
//   result is the published one.
// - The guard of the later LAPACK balancing on the accumulated factor: a
//   step is skipped when it would take SCALE(i) to sfmin1 (the smallest
//   normal number / epsilon, about 9.9E-32) or below, or to sfmax1 = 1 /
//   sfmin1 or above. In single precision the sweeps over a nearly
//   triangular matrix with tiny entries below the diagonal multiply one
//   factor again and again, to infinity or zero. Matrices whose factors
//   stay within those bounds are balanced as before, bit for bit.
void BALANC(EntryPool& pool, int a, int n, Int16& low, Int16& igh,
            int scale) {
  const Block A{pool, a, n};
  const Vector SCALE{pool, scale};

  constexpr Real radix = 2.0f;
  constexpr Real kSmallestNormal = std::numeric_limits<Real>::min();
  constexpr Real b2 = radix * radix;
  // sfmin1 = the smallest normal number / epsilon, and its reciprocal: the
  // margin of epsilon keeps BALBAK's products of a factor and an
  // eigenvector component finite.
  constexpr Real kSmallestScale = kSmallestNormal / std::numeric_limits<Real>::epsilon();
  constexpr Real kLargestScale = 1.0f / kSmallestScale;
  int k = 1;
  int l = n;

  // The in-line exchange of rows and columns j and m; the search that
  // follows restarts from the new bound.
  auto exchange = [&](int j, int m) {
    SCALE(m) = static_cast<Real>(j);
    if (j == m) return;
    for (int i = 1; i <= l; ++i) {
      Real f = A(i, j);
      A(i, j) = A(i, m);
      A(i, m) = f;
    }
    for (int i = k; i <= n; ++i) {
      Real f = A(j, i);
      A(j, i) = A(m, i);
      A(m, i) = f;
    }
  };

  // Rows isolating an eigenvalue are pushed down: for j = l step -1
  // until 1, a row with zeros in columns 1..l off the diagonal.
  for (;;) {
    int isolated = 0;
    for (int j = l; j >= 1; --j) {
      bool zeros = true;
      for (int i = 1; i <= l; ++i) {
        if (i == j) continue;
        if (A(j, i) != 0.0f) {
          zeros = false;
          break;
        }
      }
      if (zeros) {
        isolated = j;
        break;
      }
    }
    if (isolated == 0) break;
    exchange(isolated, l);
    if (l == 1) {
      low = static_cast<Int16>(k);
      igh = static_cast<Int16>(l);
      return;
    }
    --l;
  }

  // Columns isolating an eigenvalue are pushed left: for j = k until l,
  // a column with zeros in rows k..l off the diagonal.
  for (;;) {
    int isolated = 0;
    for (int j = k; j <= l; ++j) {
      bool zeros = true;
      for (int i = k; i <= l; ++i) {
        if (i == j) continue;
        if (A(i, j) != 0.0f) {
          zeros = false;
          break;
        }
      }
      if (zeros) {
        isolated = j;
        break;
      }
    }
    if (isolated == 0) break;
    exchange(isolated, k);
    ++k;
  }

  // Balance the submatrix in rows k to l.
  for (int i = k; i <= l; ++i) SCALE(i) = 1.0f;

  // Iterative loop for norm reduction.
  bool noconv = true;
  while (noconv) {
    noconv = false;
    for (int i = k; i <= l; ++i) {
      Real c = 0.0f;
      Real r = 0.0f;
      for (int j = k; j <= l; ++j) {
        if (j == i) continue;
        c = c + std::fabs(A(j, i));
        r = r + std::fabs(A(i, j));
      }
      // Guard against zero or subnormal c or r due to underflow, and
      // against sums that are not finite (see the header).
      if (c < kSmallestNormal || r < kSmallestNormal) continue;
      if (!std::isfinite(c) || !std::isfinite(r)) continue;
      Real g = r / radix;
      Real f = 1.0f;
      const Real s = c + r;
      while (c < g) {
        f = f * radix;
        c = c * b2;
      }
      if (!std::isfinite(c)) continue;
      g = r * radix;
      while (c >= g) {
        f = f / radix;
        c = c / b2;
      }
      // Now balance.
      if ((c + r) / f >= 0.95f * s) continue;
      g = 1.0f / f;
      if (!std::isfinite(f) || !std::isfinite(g)) continue;
      // The accumulated factor stays within [sfmin1, sfmax1], as the later
      // LAPACK balancing keeps it: sweeps can otherwise multiply one row's
      // factor to infinity or zero, and BALBAK then makes NaN.
      if ((f < 1.0f && f * SCALE(i) <= kSmallestScale) ||
          (f > 1.0f && SCALE(i) >= kLargestScale / f)) {
        continue;
      }
      SCALE(i) = SCALE(i) * f;
      noconv = true;
      for (int j = k; j <= n; ++j) A(i, j) = A(i, j) * g;
      for (int j = 1; j <= l; ++j) A(j, i) = A(j, i) * f;
    }
  }

  low = static_cast<Int16>(k);
  igh = static_cast<Int16>(l);
}

}  // namespace quelmar
