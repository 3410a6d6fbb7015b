// HQR2: eigenvalues and eigenvectors of an upper Hessenberg matrix by the
// shifted double-step QR algorithm.
#include <algorithm>
#include <cmath>

#include "eigen/eispack.hpp"
#include "eigen/eispack_kernels.hpp"
#include "linalg/fortran_intrinsics.hpp"
#include "linalg/pool_views.hpp"

namespace quelmar {

namespace {

// The relative precision of single-precision arithmetic, as a decimal
// constant, used in the negligibility tests.
constexpr Real kMachep = 5.9604649E-8f;
constexpr int kMaxIterations = 30;
// Below this order the double QR step's loops are so short that calling
// the side-by-side form costs more than it saves.
constexpr int kSideBySideOrder = 16;

// (a + ib) / (c + id) by the direct formula, without prescaling.
void ComplexQuotient(Real a, Real b, Real c, Real d, Real& re, Real& im) {
  const Real denominator = c * c + d * d;
  re = (a * c + b * d) / denominator;
  im = (b * c - a * d) / denominator;
}

// The published routine is one body of labelled blocks sharing its
// scalars; here each block is a member function and the scalars are
// members with their published names, so that the order of operations
// and the values carried from one block to the next stay as published.
class Hqr2Computation {
 public:
  Hqr2Computation(EntryPool& pool, int h, int n, int low, int igh, int z,
                  int wr, int wi, StepMethod method)
      : H{pool, h, n}, Z{pool, z, n}, WR{pool, wr}, WI{pool, wi}, n(n),
        low(low), igh(igh), method(method),
        sideBySideSteps(method == StepMethod::kSideBySide &&
                        n >= kSideBySideOrder),
        sideBySideStep(DoubleStepKernelFor(method, ProgramVectorWidth())) {}

  // All eigenvalues, into WR and WI; false when one needed more than
  // kMaxIterations iterations.
  bool FindEigenvalues();
  // Back-substitution in the quasi-triangular form, then multiplication
  // by the accumulated transformations.
  void FindEigenvectors();

 private:
  void StoreIsolatedRootsAndNorm();
  int FindSmallSubdiagonal();
  void FormExceptionalShift();
  int FindTwoSmallSubdiagonals();
  void DoubleQrStep();
  void OneRootFound();
  void TwoRootsFound();
  void RealVector();
  void ComplexVector();
  void IsolatedRootVectors();
  void MultiplyByTransformations();

  const Block H, Z;
  const Vector WR, WI;
  const int n, low, igh;
  const StepMethod method;
  const bool sideBySideSteps;
  const DoubleStepKernel sideBySideStep;

  Real p = 0, q = 0, r = 0, s = 0, t = 0, w = 0, x = 0, y = 0, zz = 0;
  Real norm = 0;
  int en = 0, na = 0, enm2 = 0, l = 0, m = 0, its = 0;
};

// Roots isolated by BALANC are the diagonal entries outside low..igh.
// NORM is the sum of the magnitudes of the Hessenberg part, row by row.
void Hqr2Computation::StoreIsolatedRootsAndNorm() {
  int k = 1;
  for (int i = 1; i <= n; ++i) {
    for (int j = k; j <= n; ++j) norm = norm + std::fabs(H(i, j));
    k = i;
    if (i >= low && i <= igh) continue;
    WR(i) = H(i, i);
    WI(i) = 0.0f;
  }
}

// Looks for a single small subdiagonal element: for l = en step -1 until
// low, the first with |H(l, l - 1)| negligible against its diagonal
// neighbours (against NORM when both are zero); low when there is none.
int Hqr2Computation::FindSmallSubdiagonal() {
  int found = low;
  for (int ll = low; ll <= en; ++ll) {
    found = en + low - ll;
    if (found == low) break;
    s = std::fabs(H(found - 1, found - 1)) + std::fabs(H(found, found));
    if (s == 0.0f) s = norm;
    if (std::fabs(H(found, found - 1)) <= kMachep * s) break;
  }
  return found;
}

// The exceptional shift before iterations 11 and 21.
void Hqr2Computation::FormExceptionalShift() {
  t = t + x;
  for (int i = low; i <= en; ++i) H(i, i) = H(i, i) - x;
  s = std::fabs(H(en, na)) + std::fabs(H(na, enm2));
  x = 0.75f * s;
  y = x;
  w = -(0.4375f * s * s);
}

// Looks for two consecutive small subdiagonal elements: for m = en - 2
// step -1 until l, the first where the double step may start. Leaves the
// scaled first column of the step in p, q and r, and H(m, m) in zz.
int Hqr2Computation::FindTwoSmallSubdiagonals() {
  int found = l;
  for (int mm = l; mm <= enm2; ++mm) {
    found = enm2 + l - mm;
    zz = H(found, found);
    r = x - zz;
    s = y - zz;
    p = (r * s - w) / H(found + 1, found) + H(found, found + 1);
    q = H(found + 1, found + 1) - zz - r - s;
    r = H(found + 2, found + 1);
    s = std::fabs(p) + std::fabs(q) + std::fabs(r);
    p = p / s;
    q = q / s;
    r = r / s;
    if (found == l) break;
    if (std::fabs(H(found, found - 1)) * (std::fabs(q) + std::fabs(r)) <=
        kMachep * std::fabs(p) *
            (std::fabs(H(found - 1, found - 1)) + std::fabs(zz) +
             std::fabs(H(found + 1, found + 1))))
      break;
  }
  return found;
}

// The double QR step involving rows l to en and columns m to en, with the
// transformations accumulated in Z.
void Hqr2Computation::DoubleQrStep() {
  const int mp2 = m + 2;
  for (int i = mp2; i <= en; ++i) {
    H(i, i - 2) = 0.0f;
    if (i == mp2) continue;
    H(i, i - 3) = 0.0f;
  }

  for (int k = m; k <= na; ++k) {
    const bool notlas = k != na;
    if (k != m) {
      p = H(k, k - 1);
      q = H(k + 1, k - 1);
      r = 0.0f;
      if (notlas) r = H(k + 2, k - 1);
      x = std::fabs(p) + std::fabs(q) + std::fabs(r);
      if (x == 0.0f) continue;
      p = p / x;
      q = q / x;
      r = r / x;
    }
    // A NaN p makes the magnitude a NaN too, so SIGN's choice for a NaN b
    // decides only the sign of a NaN, which nothing can tell apart.
    s = SIGN(std::sqrt(p * p + q * q + r * r), p);
    if (k != m) {
      H(k, k - 1) = -(s * x);
    } else if (l != m) {
      H(k, k - 1) = -H(k, k - 1);
    }
    p = p + s;
    x = p / s;
    y = q / s;
    zz = r / s;
    q = q / p;
    r = r / p;

    // The loops leave p as the next step finds it: every later use of p
    // assigns it first.
    // Row modification, column modification, accumulate transformations.
    const Reflection f{x, y, zz, q, r};
    const int last = std::min(en, k + 3);
    if (sideBySideSteps) {
      sideBySideStep(&H.pool[H.x], &Z.pool[Z.x], n, k, last, low, igh, notlas,
                     f);
    } else {
      one_by_one::DoubleStep(&H.pool[H.x], &Z.pool[Z.x], n, k, last, low,
                             igh, notlas, f);
    }
  }
}

// One root found: H(en, en) with the accumulated shift.
void Hqr2Computation::OneRootFound() {
  H(en, en) = x + t;
  WR(en) = H(en, en);
  WI(en) = 0.0f;
  en = na;
}

// Two roots found in rows na and en: a complex pair is stored, a real
// pair is also split off by a rotation so that the form becomes triangular
// there.
void Hqr2Computation::TwoRootsFound() {
  p = (y - x) / 2.0f;
  q = p * p + w;
  zz = std::sqrt(std::fabs(q));
  H(en, en) = x + t;
  x = H(en, en);
  H(na, na) = y + t;
  if (q < 0.0f) {
    // Complex pair.
    WR(na) = x + p;
    WR(en) = x + p;
    WI(na) = zz;
    WI(en) = -zz;
    en = enm2;
    return;
  }

  // Real pair.
  zz = p + SIGN(zz, p);  // zz is a NaN when p is, as above
  WR(na) = x + zz;
  WR(en) = WR(na);
  if (zz != 0.0f) WR(en) = x - w / zz;
  WI(na) = 0.0f;
  WI(en) = 0.0f;
  x = H(en, na);
  r = std::sqrt(x * x + zz * zz);
  p = x / r;
  q = zz / r;

  // Row modification.
  for (int j = na; j <= n; ++j) {
    zz = H(na, j);
    H(na, j) = q * zz + p * H(en, j);
    H(en, j) = q * H(en, j) - p * zz;
  }
  // Column modification.
  for (int i = 1; i <= en; ++i) {
    zz = H(i, na);
    H(i, na) = q * zz + p * H(i, en);
    H(i, en) = q * H(i, en) - p * zz;
  }
  // Accumulate transformations.
  for (int i = low; i <= igh; ++i) {
    zz = Z(i, na);
    Z(i, na) = q * zz + p * Z(i, en);
    Z(i, en) = q * Z(i, en) - p * zz;
  }
  en = enm2;
}

bool Hqr2Computation::FindEigenvalues() {
  StoreIsolatedRootsAndNorm();
  en = igh;
  t = 0.0f;
  // Search for next eigenvalues.
  while (en >= low) {
    its = 0;
    na = en - 1;
    enm2 = na - 1;
    for (;;) {
      l = FindSmallSubdiagonal();
      // Form shift.
      x = H(en, en);
      if (l == en) {
        OneRootFound();
        break;
      }
      y = H(na, na);
      w = H(en, na) * H(na, en);
      if (l == na) {
        TwoRootsFound();
        break;
      }
      if (its == kMaxIterations) return false;
      if (its == 10 || its == 20) FormExceptionalShift();
      its = its + 1;
      m = FindTwoSmallSubdiagonals();
      DoubleQrStep();
    }
  }
  return true;
}

// Back-substitution for the real eigenvalue p in position en: the vector
// of the triangular form goes into column en of H.
void Hqr2Computation::RealVector() {
  m = en;
  H(en, en) = 1.0f;
  if (na == 0) return;
  // For i = en - 1 step -1 until 1.
  for (int ii = 1; ii <= na; ++ii) {
    const int i = en - ii;
    w = H(i, i) - p;
    r = H(i, en);
    for (int j = m; j <= na; ++j) r = r + H(i, j) * H(j, en);

    if (!(WI(i) >= 0.0f)) {
      // Second row of a complex pair: kept for the 2 x 2 solve at i - 1.
      zz = w;
      s = r;
      continue;
    }
    m = i;
    if (WI(i) == 0.0f) {
      t = w;
      if (w == 0.0f) t = kMachep * norm;
      H(i, en) = -r / t;
      continue;
    }
    // Solve real equations.
    x = H(i, i + 1);
    y = H(i + 1, i);
    q = (WR(i) - p) * (WR(i) - p) + WI(i) * WI(i);
    t = (x * s - zz * r) / q;
    H(i, en) = t;
    if (std::fabs(x) <= std::fabs(zz)) {
      H(i + 1, en) = (-s - y * t) / zz;
    } else {
      H(i + 1, en) = (-r - w * t) / x;
    }
  }
}

// Back-substitution for the complex eigenvalue p + i q (q < 0) in
// position en, whose pair begins at na: the real and imaginary parts go
// into columns na and en of H.
void Hqr2Computation::ComplexVector() {
  m = na;
  // The last vector component is chosen imaginary, so that the
  // eigenvector matrix is triangular.
  if (std::fabs(H(en, na)) <= std::fabs(H(na, en))) {
    Real re = 0.0f;
    Real im = 0.0f;
    ComplexQuotient(0.0f, -H(na, en), H(na, na) - p, q, re, im);
    H(na, na) = re;
    H(na, en) = im;
  } else {
    H(na, na) = q / H(en, na);
    H(na, en) = -(H(en, en) - p) / H(en, na);
  }
  H(en, na) = 0.0f;
  H(en, en) = 1.0f;
  enm2 = na - 1;
  if (enm2 == 0) return;
  // For i = en - 2 step -1 until 1.
  for (int ii = 1; ii <= enm2; ++ii) {
    const int i = na - ii;
    w = H(i, i) - p;
    Real ra = 0.0f;
    Real sa = H(i, en);
    for (int j = m; j <= na; ++j) {
      ra = ra + H(i, j) * H(j, na);
      sa = sa + H(i, j) * H(j, en);
    }

    if (!(WI(i) >= 0.0f)) {
      // Second row of a complex pair: kept for the 2 x 2 solve at i - 1.
      zz = w;
      r = ra;
      s = sa;
      continue;
    }
    m = i;
    if (WI(i) == 0.0f) {
      ComplexQuotient(-ra, -sa, w, q, H(i, na), H(i, en));
      continue;
    }
    // Solve complex equations.
    x = H(i, i + 1);
    y = H(i + 1, i);
    Real vr = (WR(i) - p) * (WR(i) - p) + WI(i) * WI(i) - q * q;
    const Real vi = (WR(i) - p) * 2.0f * q;
    if (vr == 0.0f && vi == 0.0f) {
      vr = kMachep * norm *
           (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) +
            std::fabs(zz));
    }
    ComplexQuotient(x * r - zz * ra + q * sa, x * s - zz * sa - q * ra, vr,
                    vi, H(i, na), H(i, en));
    if (std::fabs(x) <= std::fabs(zz) + std::fabs(q)) {
      ComplexQuotient(-r - y * H(i, na), -s - y * H(i, en), zz, q,
                      H(i + 1, na), H(i + 1, en));
    } else {
      H(i + 1, na) = (-ra - w * H(i, na) + q * H(i, en)) / x;
      H(i + 1, en) = (-sa - w * H(i, en) - q * H(i, na)) / x;
    }
  }
}

// Vectors of isolated roots: their rows of the triangular form.
void Hqr2Computation::IsolatedRootVectors() {
  for (int i = 1; i <= n; ++i) {
    if (i >= low && i <= igh) continue;
    for (int j = i; j <= n; ++j) Z(i, j) = H(i, j);
  }
}

// Multiplies by the transformation matrix to give the vectors of the
// original full matrix: for j = n step -1 until low, Z(i, j) for i =
// low..igh is the sum over k = low..min(j, igh) of Z(i, k) * H(k, j). zz,
// which holds the sums in the published text, is not used after them.
void Hqr2Computation::MultiplyByTransformations() {
  TransformVectors(Z.pool, Z.x, H.x, n, low, igh, method);
}

void Hqr2Computation::FindEigenvectors() {
  // With NORM = 0 every eigenvalue is 0 and Z stays as it came.
  if (norm == 0.0f) return;
  // For en = n step -1 until 1.
  for (int nn = 1; nn <= n; ++nn) {
    en = n + 1 - nn;
    p = WR(en);
    q = WI(en);
    na = en - 1;
    if (q == 0.0f) {
      RealVector();
    } else if (q < 0.0f) {
      ComplexVector();
    }
  }
  IsolatedRootVectors();
  MultiplyByTransformations();
}

}  // namespace

// HQR2(H, N, LOW, IGH, Z, WR, WI, failed)
//
// Finds all eigenvalues of the upper Hessenberg matrix ELMHES produced, by
// the shifted double-step QR algorithm, and the eigenvectors by
// back-substitution in the resulting quasi-triangular form, multiplied by
// the transformations accumulated in Z.
//
//   h       in/out  start of the n x n Hessenberg block; destroyed
//   n       in      order
//   low     in      from BALANC
//   igh     in      from BALANC
//   z       in/out  start of the n x n block from ELTRAN; on return the
//                   eigenvectors of the balanced matrix, unnormalised:
//                   column i for a real eigenvalue i; for a pair in j,
//                   j + 1 the real part in column j and the imaginary part
//                   in column j + 1 of the vector of eigenvalue j
//   wr, wi  out     start of n-vectors: real and imaginary parts of the
//                   eigenvalues in the order they were found; a complex
//                   pair is consecutive, positive imaginary part first
//   failed  out     true when an eigenvalue needed more than 30
//                   iterations; wr, wi, h and z must then not be used
//
// This is the published form with the explicit MACHEP = 5.9604649E-8 in
// the negligibility tests. Departures from the published routine:
// - failed is only yes or no: the caller discards everything on failure,
//   so the index of the eigenvalue that failed is not returned.
// - The four complex quotients of the back-substitution are formed by the
//   direct formula without prescaling, as the single-precision reference
//   results were computed.
// - No leading-dimension argument: every block has leading dimension n.
// The iteration count is reset for every eigenvalue or pair found and the
// routine stops after 30 iterations without one, so it ends for every
// input, NaN and infinite entries included.
void HQR2(EntryPool& pool, int h, int n, Int16 low, Int16 igh, int z,
          int wr, int wi, bool& failed) {
  HQR2(pool, h, n, low, igh, z, wr, wi, failed, BestStepMethod());
}

void HQR2(EntryPool& pool, int h, int n, Int16 low, Int16 igh, int z,
          int wr, int wi, bool& failed, StepMethod method) {
  Hqr2Computation computation(pool, h, n, low, igh, z, wr, wi, method);
  failed = !computation.FindEigenvalues();
  if (failed) return;
  computation.FindEigenvectors();
}

}  // namespace quelmar
