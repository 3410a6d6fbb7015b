// LINPAC: single-precision versions of the published LINPACK routines for
// general square matrices (SGEFA, SGECO, SGESL, SGEDI as SGEDI_DET and
// SGEDI_INV) and for the QR decomposition with column pivoting (SQRDC,
// SQRSL). The Fortran intrinsics they call (AMAX1, SIGN, MIN0) are in
// fortran_intrinsics.hpp, which this header includes.
//
// Every routine works in place on the pool. A matrix argument is the pool
// position of its element (1, 1); its leading dimension is its row count
// (n for the square routines), so there is no separate leading-dimension
// argument, and element (i, j) is at ElementPosition(a, i, j, rows). Vector
// and scratch arguments are positions of contiguous pool vectors, as for
// the kernels of blas.hpp. The routines allocate nothing, print nothing and
// report nothing: the published INFO outputs are absent, and the callers
// decide from the condition estimate whether the factors are usable.
//
// Callers guarantee that every block and vector lies within 1..kPoolSize,
// that orders and column counts are at most kPivotCount, and that a pivot
// vector handed to SGESL, SGEDI_DET or SGEDI_INV is the one SGEFA or SGECO
// filled for the same factors. Under those conditions no input values,
// including infinities and NaNs, lead to an access outside the operands,
// an endless loop or a trap.
//
// SGESL and SGEDI_INV divide by the diagonal of U without a test, as
// published, and nothing here guards them: IEEE arithmetic (asserted
// below) turns a division by an exact zero into an infinity or a NaN,
// never a trap. Such factors do not reach them from the commands: an exact
// zero on the diagonal of U makes the estimate of SGECO 0 (the solve with
// U rescales z by |U(k, k)| / |z(k)| = 0), and the commands refuse factors
// with 1 + rcond = 1 before they solve or invert. A guard would therefore
// change no result they can produce. The other divisions have the
// published tests in front of them or divide by a norm that is not zero
// for finite entries; should extreme underflow bring one to zero all the
// same, the result is again an infinity or a NaN.
#pragma once

#include <array>
#include <limits>

#include "base/types.hpp"
#include "base/workspace_types.hpp"
#include "linalg/fortran_intrinsics.hpp"

namespace quelmar {

static_assert(std::numeric_limits<Real>::is_iec559,
              "the routines rely on non-trapping IEEE single precision");

// The longest row-interchange or column-order record: it limits the order
// (and the column count) of every matrix the routines may be given.
constexpr int kPivotCount = 50;

// An array of 50 16-bit integers addressed 1..50, as the routines number
// rows and columns. For SGEFA/SGECO entry k is the row interchanged with
// row k at step k; for SQRDC entry l is the original number of the column
// now in position l.
struct PivotVector {
  std::array<Int16, kPivotCount> entry{};

  Int16& operator[](int k) { return entry[k - 1]; }
  const Int16& operator[](int k) const { return entry[k - 1]; }
};

// The determinant det[0] * 10^det[1] (det(1) and det(2) of the published
// routine): 1 <= |det[0]| < 10 or det[0] = 0, det[1] integral.
using Determinant = std::array<Real, 2>;

// SGEFA: factors the n x n matrix at a by Gaussian elimination with
// partial pivoting, A = L * U. On return the upper triangle holds U and
// the part below the diagonal the negated multipliers.
//   a     in/out  the matrix, overwritten by its factors
//   n     in      the order (n <= 0: nothing is done)
//   ipvt  out     ipvt[k] = the pivot row of step k; ipvt[n] = n
// Departs from the published text: there is no INFO output. A step whose
// pivot is exactly zero is skipped silently (the column stays as it is,
// ipvt[k] is still recorded), and the final test of U(n, n) is absent.
void SGEFA(EntryPool& pool, int a, int n, PivotVector& ipvt);

// SGECO: the 1-norm of the matrix, its factorisation by SGEFA and an
// estimate of its reciprocal condition number.
//   a      in/out  the matrix, overwritten by its factors
//   n      in      the order
//   ipvt   out     the pivots, as for SGEFA
//   rcond  out     the estimate; 0 when the 1-norm is 0 or n <= 0
//   z      scratch n entries; on return a normalised approximate null
//                  vector when the matrix is close to singular
// Departs from the published text: after the solve with L there is no
// normalisation (the published s = 1/SASUM(z), SSCAL(z, s), ynorm = s *
// ynorm before the solve with U); ynorm carries only the factors applied
// inside the solve with U and the final normalisation. For n <= 0, rcond is
// set to 0 at once, the value the published text would reach after a
// division by the sum of an empty vector.
void SGECO(EntryPool& pool, int a, int n, PivotVector& ipvt, Real& rcond,
           int z);

// SGESL: solves A * x = b from the factors left by SGEFA or SGECO.
//   a     in      the factors
//   n     in      the order
//   ipvt  in      the pivots of those factors
//   b     in/out  n entries: the right-hand side, overwritten by x
// Only the non-transposed system of the published text (job = 0) exists.
// There is no test for a zero diagonal element of U (see the note above).
void SGESL(EntryPool& pool, int a, int n, const PivotVector& ipvt, int b);

// SGEDI_DET: the determinant from the factors (the determinant half of the
// published SGEDI).
//   a     in   the factors
//   n     in   the order (n <= 0 gives det = (1, 0))
//   ipvt  in   the pivots of those factors
//   det   out  det[0] * 10^det[1]
// The loop ends early, leaving (0, exponent so far), once a diagonal
// element makes det[0] zero. Departs from the published text where it
// would overflow or loop forever: when a product of a finite det[0] and a
// finite diagonal element overflows, det[0] is first divided by 10 (and 1
// added to det[1]) so that the product stays finite; and det[0] is only
// renormalised while it is finite, so an infinite entry leaves it infinite
// instead of dividing it by 10 for ever. det[1] is therefore always a
// finite integral value with |det[1]| <= 100 * n.
void SGEDI_DET(const EntryPool& pool, int a, int n, const PivotVector& ipvt,
               Determinant& det);

// SGEDI_INV: overwrites the factors with the inverse of the matrix that was
// factored (the inverse half of the published SGEDI).
//   a     in/out  the factors, overwritten by the inverse
//   n     in      the order
//   ipvt  in      the pivots of those factors
//   work  scratch n entries
// There is no test for a zero diagonal element of U (see the note above).
void SGEDI_INV(EntryPool& pool, int a, int n, const PivotVector& ipvt,
               int work);

// SQRDC: Householder QR decomposition of the n x p matrix at x (leading
// dimension n), with optional column pivoting on the norms of the reduced
// columns. On return rows 1..min(n, p) of the upper triangle hold R; below
// the diagonal lie the Householder vectors without their leading
// components, which are in qraux.
//   x      in/out  the matrix, overwritten by the decomposition
//   n, p   in      rows and columns (p <= kPivotCount)
//   qraux  out     p entries (qraux(l) = 0: step l made no transformation)
//   jpvt   out     with job: jpvt[l] = the original number of the column
//                  now in position l; without job: not touched
//   work   scratch p entries (not touched without job)
//   job    in      true: pivot over all columns; false: no pivoting
// Departs from the published text:
// - job is a flag, and the published classification of columns into
//   initial, free and final ones by the sign of jpvt on entry is absent:
//   with job every column is free (jpvt[j] := j first), without job no
//   column norm is computed and no column moves.
// - At step l the pivot search and exchange come first, then qraux(l) :=
//   0, and at l = n nothing more: the column of largest remaining norm is
//   still brought into position n when p >= n, and qraux(n) ends as 0.
// - In the norm downdate the test value tt = 1 + 0.05 * tt * (qraux(j) /
//   work(j))^2 is formed in double precision and stored as a float before
//   it is compared with 1.
void SQRDC(EntryPool& pool, int x, int n, int p, int qraux, PivotVector& jpvt,
           int work, bool job);

// SQRSL: applies the first k Householder transformations left by SQRDC
// (k <= min(n, p)) to y.
//   x      in      the decomposition (its diagonal is changed and restored
//                  while a transformation is applied)
//   n      in      rows of x
//   k      in      number of transformations (columns of the fit)
//   qraux  in      from SQRDC
//   y      in      n entries
//   qy     out     n entries, Q * y; only without job
//   qty    out     n entries, trans(Q) * y; always computed
//   b      out     k entries, the least-squares coefficients; only with job
//   rsd    out     n entries, the residual y - X * b; only with job
//   job    in      true: qty, b and rsd; false: qy and qty
// Positions of outputs that the mode does not compute are not used. qty
// and rsd may be the same vector, and so may y and qty (y is then lost).
// Departs from the published text: job is a flag in place of the decimal
// code, qty is always computed, the xb output and INFO are absent; without
// job, qy is finished before y is copied into qty; with job, the back
// substitution for b stops silently, before dividing, at the first zero
// diagonal element of R, leaving the rest of b as copied from qty. When
// min(k, n - 1) = 0 only qty(1), and qy(1) or b(1) (if x(1, 1) != 0) and
// rsd(1), are written, as in the published special case.
void SQRSL(EntryPool& pool, int x, int n, int k, int qraux, int y, int qy,
           int qty, int b, int rsd, bool job);

}  // namespace quelmar
