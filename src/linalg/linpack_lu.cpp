// LINPAC, square matrices: SGEFA, SGECO, SGESL, SGEDI_DET and SGEDI_INV.
// The steps, loop bounds and tests are those of the published routines;
// the departures are listed with each routine in linpack.hpp.
#include <array>
#include <cmath>

#include "linalg/blas.hpp"
#include "linalg/linpack.hpp"
#include "linalg/pool_views.hpp"

namespace quelmar {

void SGEFA(EntryPool& pool, int a, int n, PivotVector& ipvt) {
  if (n <= 0) return;  // the published text would record ipvt(0)
  const Block A{pool, a, n};

  for (int k = 1; k <= n - 1; ++k) {
    // Pivot: the entry of largest magnitude from the diagonal down.
    const int l = ISAMAX(pool, n - k + 1, A.At(k, k)) + k - 1;
    ipvt[k] = static_cast<Int16>(l);

    // A zero pivot means the column is already triangular.
    if (A(l, k) == 0.0f) continue;

    if (l != k) {
      const Real t = A(l, k);
      A(l, k) = A(k, k);
      A(k, k) = t;
    }

    // The negated multipliers.
    const Real t = -1.0f / A(k, k);
    SSCAL(pool, n - k, t, A.At(k + 1, k));

    // Row elimination with column indexing: the interchanges first, then
    // the columns' SAXPYs side by side. Column j's update reads only
    // column k and its own interchanged entries, so the order is the
    // published one for every entry.
    std::array<Real, kPivotCount> factors;
    for (int j = k + 1; j <= n; ++j) {
      const Real tj = A(l, j);
      if (l != k) {
        A(l, j) = A(k, j);
        A(k, j) = tj;
      }
      factors[j - k - 1] = tj;
    }
    AxpysSideBySide(pool, n - k, factors.data(), A.At(k + 1, k),
                    A.At(k + 1, k + 1), n, n - k);
  }
  ipvt[n] = static_cast<Int16>(n);
}

// rcond = 1 / (norm(A) * estimate of norm(inverse(A))), the estimate being
// norm(z) / norm(y) where A * z = y and trans(A) * y = e, with the
// components of e chosen as +-1 for the largest local growth in the solve
// with trans(U). The vectors are rescaled whenever they might overflow.
void SGECO(EntryPool& pool, int a, int n, PivotVector& ipvt, Real& rcond,
           int z) {
  if (n <= 0) {
    rcond = 0.0f;
    return;
  }
  const Block A{pool, a, n};
  const Vector Z{pool, z};

  // The 1-norm of A: the column sums of SASUM, four columns side by side
  // (each sum still added from row 1 down), taken in column order.
  Real anorm = 0.0f;
  int j = 1;
  for (; j + 3 <= n; j += 4) {
    const Real* c0 = &pool[A.At(1, j)];
    const Real* c1 = c0 + n;
    const Real* c2 = c1 + n;
    const Real* c3 = c2 + n;
    Real s0 = 0.0f;
    Real s1 = 0.0f;
    Real s2 = 0.0f;
    Real s3 = 0.0f;
    for (int i = 0; i < n; ++i) {
      s0 = s0 + std::fabs(c0[i]);
      s1 = s1 + std::fabs(c1[i]);
      s2 = s2 + std::fabs(c2[i]);
      s3 = s3 + std::fabs(c3[i]);
    }
    anorm = AMAX1(anorm, s0);
    anorm = AMAX1(anorm, s1);
    anorm = AMAX1(anorm, s2);
    anorm = AMAX1(anorm, s3);
  }
  for (; j <= n; ++j) anorm = AMAX1(anorm, SASUM(pool, n, A.At(1, j)));

  SGEFA(pool, a, n, ipvt);

  // Solve trans(U) * w = e.
  Real ek = 1.0f;
  for (int j = 1; j <= n; ++j) Z(j) = 0.0f;
  for (int k = 1; k <= n; ++k) {
    if (Z(k) != 0.0f) ek = SIGN(ek, -Z(k));
    if (std::fabs(ek - Z(k)) > std::fabs(A(k, k))) {
      const Real s = std::fabs(A(k, k)) / std::fabs(ek - Z(k));
      SSCAL(pool, n, s, z);
      ek = s * ek;
    }
    Real wk = ek - Z(k);
    Real wkm = -ek - Z(k);
    Real s = std::fabs(wk);
    Real sm = std::fabs(wkm);
    if (A(k, k) != 0.0f) {
      wk = wk / A(k, k);
      wkm = wkm / A(k, k);
    } else {
      wk = 1.0f;
      wkm = 1.0f;
    }
    if (k + 1 <= n) {
      for (int j = k + 1; j <= n; ++j) {
        sm = sm + std::fabs(Z(j) + wkm * A(k, j));
        Z(j) = Z(j) + wk * A(k, j);
        s = s + std::fabs(Z(j));
      }
      if (s < sm) {
        const Real t = wkm - wk;
        wk = wkm;
        for (int j = k + 1; j <= n; ++j) Z(j) = Z(j) + t * A(k, j);
      }
    }
    Z(k) = wk;
  }
  {
    const Real s = 1.0f / SASUM(pool, n, z);
    SSCAL(pool, n, s, z);
  }

  // Solve trans(L) * y = w.
  for (int k = n; k >= 1; --k) {
    if (k < n) Z(k) = Z(k) + SDOT(pool, n - k, A.At(k + 1, k), Z.At(k + 1));
    if (std::fabs(Z(k)) > 1.0f) {
      const Real s = 1.0f / std::fabs(Z(k));
      SSCAL(pool, n, s, z);
    }
    const int l = ipvt[k];
    const Real t = Z(l);
    Z(l) = Z(k);
    Z(k) = t;
  }
  {
    const Real s = 1.0f / SASUM(pool, n, z);
    SSCAL(pool, n, s, z);
  }

  Real ynorm = 1.0f;

  // Solve L * v = y. No normalisation follows: the solve with U starts
  // from the vector as this solve leaves it.
  for (int k = 1; k <= n; ++k) {
    const int l = ipvt[k];
    const Real t = Z(l);
    Z(l) = Z(k);
    Z(k) = t;
    if (k < n) SAXPY(pool, n - k, t, A.At(k + 1, k), Z.At(k + 1));
    if (std::fabs(Z(k)) > 1.0f) {
      const Real s = 1.0f / std::fabs(Z(k));
      SSCAL(pool, n, s, z);
      ynorm = s * ynorm;
    }
  }

  // Solve U * z = v.
  for (int k = n; k >= 1; --k) {
    if (std::fabs(Z(k)) > std::fabs(A(k, k))) {
      const Real s = std::fabs(A(k, k)) / std::fabs(Z(k));
      SSCAL(pool, n, s, z);
      ynorm = s * ynorm;
    }
    if (A(k, k) != 0.0f) Z(k) = Z(k) / A(k, k);
    if (A(k, k) == 0.0f) Z(k) = 1.0f;
    const Real t = -Z(k);
    SAXPY(pool, k - 1, t, A.At(1, k), z);
  }
  // Make the 1-norm of z equal to 1.
  {
    const Real s = 1.0f / SASUM(pool, n, z);
    SSCAL(pool, n, s, z);
    ynorm = s * ynorm;
  }

  if (anorm != 0.0f) rcond = ynorm / anorm;
  if (anorm == 0.0f) rcond = 0.0f;
}

void SGESL(EntryPool& pool, int a, int n, const PivotVector& ipvt, int b) {
  const Block A{pool, a, n};
  const Vector B{pool, b};

  // Solve L * y = b.
  for (int k = 1; k <= n - 1; ++k) {
    const int l = ipvt[k];
    const Real t = B(l);
    if (l != k) {
      B(l) = B(k);
      B(k) = t;
    }
    SAXPY(pool, n - k, t, A.At(k + 1, k), B.At(k + 1));
  }

  // Solve U * x = y.
  for (int k = n; k >= 1; --k) {
    B(k) = B(k) / A(k, k);
    const Real t = -B(k);
    SAXPY(pool, k - 1, t, A.At(1, k), b);
  }
}

void SGEDI_DET(const EntryPool& pool, int a, int n, const PivotVector& ipvt,
               Determinant& det) {
  constexpr Real kTen = 10.0f;
  det[0] = 1.0f;
  det[1] = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const Real diagonal = pool[ElementPosition(a, i, i, n)];
    if (ipvt[i] != i) det[0] = -det[0];

    Real product = diagonal * det[0];
    if (std::isinf(product) && std::isfinite(diagonal) &&
        std::isfinite(det[0])) {
      // |det[0]| < 1 after this, so the product is at most the diagonal
      // element and finite.
      det[0] = det[0] / kTen;
      det[1] = det[1] + 1.0f;
      product = diagonal * det[0];
    }
    det[0] = product;
    if (det[0] == 0.0f) break;

    while (std::fabs(det[0]) < 1.0f) {
      det[0] = kTen * det[0];
      det[1] = det[1] - 1.0f;
    }
    while (std::isfinite(det[0]) && std::fabs(det[0]) >= kTen) {
      det[0] = det[0] / kTen;
      det[1] = det[1] + 1.0f;
    }
  }
}

void SGEDI_INV(EntryPool& pool, int a, int n, const PivotVector& ipvt,
               int work) {
  const Block A{pool, a, n};
  const Vector Work{pool, work};

  // inverse(U).
  for (int k = 1; k <= n; ++k) {
    A(k, k) = 1.0f / A(k, k);
    const Real t = -A(k, k);
    SSCAL(pool, k - 1, t, A.At(1, k));
    // Column j's update reads column k and its own entries only, so all
    // the multipliers can be taken first and the SAXPYs run side by side.
    std::array<Real, kPivotCount> factors;
    for (int j = k + 1; j <= n; ++j) {
      factors[j - k - 1] = A(k, j);
      A(k, j) = 0.0f;
    }
    AxpysSideBySide(pool, k, factors.data(), A.At(1, k), A.At(1, k + 1), n,
                    n - k);
  }

  // inverse(U) * inverse(L).
  for (int k = n - 1; k >= 1; --k) {
    for (int i = k + 1; i <= n; ++i) {
      Work(i) = A(i, k);
      A(i, k) = 0.0f;
    }
    // SAXPY(n, Work(j), A(1, j), A(1, k)) for j = k + 1..n in turn.
    AxpysIntoOne(pool, n, &Work(k + 1), A.At(1, k + 1), n, n - k, A.At(1, k));
    const int l = ipvt[k];
    if (l != k) SSWAP(pool, n, A.At(1, k), A.At(1, l));
  }
}

}  // namespace quelmar
