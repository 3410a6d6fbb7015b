// BLAS: single-precision versions of the eight published level-1 vector
// kernels that the LU and QR factorisations are built from (ISAMAX, SASUM,
// SAXPY, SCOPY, SDOT, SNRM2, SSWAP, SSCAL), and two kernels that form
// several SDOTs or several SAXPYs side by side (DotsSideBySide,
// AxpysSideBySide), each vector getting the values of the published one.
//
// Every vector is contiguous in the pool (there is no increment argument):
// a vector argument is the pool position of its first element, and element
// k (k = 1..n) lies at position x + k - 1. Since matrices are stored column
// by column, the tail of a column from row i down is a vector: pass
// ElementPosition(start, i, j, lda). A length n <= 0 is an empty vector.
//
// Running sums and maxima live in float variables and are rounded after
// every term, strictly from k = 1 upwards; the published unrolled loops are
// written as plain loops because they sum in the same order.
//
// The caller guarantees that positions x..x+n-1 (and y..y+n-1, or those of
// each of the count vectors side by side) lie within 1..kPoolSize. The
// kernels touch nothing else, allocate nothing and never trap on
// infinities or NaNs.
#pragma once

#include "base/types.hpp"
#include "base/workspace_types.hpp"
#include "linalg/vector_width.hpp"

namespace quelmar {

// Index (1..n, relative to x) of the first element of largest magnitude;
// a later element wins only when strictly larger. 0 when n <= 0.
//   n in, x in (vector)
Int16 ISAMAX(const EntryPool& pool, int n, int x);

// Sum of |x(k)|, k = 1..n; 0 when n <= 0.
//   n in, x in (vector)
Real SASUM(const EntryPool& pool, int n, int x);

// y(k) := y(k) + a * x(k), k = 1..n. Does nothing when n <= 0 or a = 0,
// so a zero multiplier never spreads an infinity or NaN from x into y.
//   n in, a in, x in (vector), y in/out (vector)
void SAXPY(EntryPool& pool, int n, Real a, int x, int y);

// y(k) := x(k), k = 1..n in ascending order; x = y leaves the vector as it
// is. The 32-bit entries are moved unchanged.
//   n in, x in (vector), y out (vector)
void SCOPY(EntryPool& pool, int n, int x, int y);

// Sum of x(k) * y(k), k = 1..n; 0 when n <= 0.
//   n in, x in (vector), y in (vector)
Real SDOT(const EntryPool& pool, int n, int x, int y);

// dots[c] := SDOT(n, x, y + c * stride) for c = 0..count - 1, each the
// same sum in the same order (x(k) * y(k) added from k = 1 up, rounded
// after every term). The sums advance together, up to eight at a time, so
// that their additions, which do not depend on each other, overlap instead
// of each waiting for the one before: the dot products of one vector with
// several columns of a matrix (stride its leading dimension), or with
// several vectors.
//   n in, x in (vector), y in (count vectors), stride in, count in,
//   dots out (count values, not in the pool)
void DotsSideBySide(const EntryPool& pool, int n, int x, int y, int stride,
                    int count, Real* dots);

// SAXPY(n, a[c], x, y + c * stride) for c = 0..count - 1: y_c(k) :=
// y_c(k) + a[c] * x(k), each the same product and sum SAXPY forms, and
// nothing for a vector whose a[c] = 0. None of the count vectors may share
// an entry with x. As many entries to a register as the width holds (the
// program's width when none is given), the last ones in a masked register.
//   n in, a in (count values, not in the pool), x in (vector),
//   y in/out (count vectors), stride in, count in
void AxpysSideBySide(EntryPool& pool, int n, const Real* a, int x, int y,
                     int stride, int count);
void AxpysSideBySide(EntryPool& pool, int n, const Real* a, int x, int y,
                     int stride, int count, VectorWidth width);

// SAXPY(n, a[c], x + c * stride, y) for c = 0..count - 1 in turn: y(k) :=
// y(k) + a[c] * x_c(k), c ascending, nothing for a[c] = 0, each the same
// product and sum SAXPY forms; every entry of y stays in a register across
// all c. y may share no entry with any of the count vectors.
//   n in, a in (count values, not in the pool), x in (count vectors),
//   stride in, count in, y in/out (vector)
void AxpysIntoOne(EntryPool& pool, int n, const Real* a, int x, int stride,
                  int count, int y);
void AxpysIntoOne(EntryPool& pool, int n, const Real* a, int x, int stride,
                  int count, int y, VectorWidth width);

// Euclidean norm of x, a scaled sum of squares that neither overflows for
// entries up to the largest float nor underflows for tiny ones; 0 when
// n <= 0 or x is all zero.
//   n in, x in (vector)
// Departs from the published text: the thresholds are the double-precision
// constants 1.0e-15 and 1.0e19 (the upper one divided by n, as published),
// and the phases are one loop over the elements from the first non-zero
// one on, with the rescaling steps given in blas.cpp.
Real SNRM2(const EntryPool& pool, int n, int x);

// Exchanges x(k) and y(k), k = 1..n; the 32-bit entries move unchanged.
//   n in, x in/out (vector), y in/out (vector)
void SSWAP(EntryPool& pool, int n, int x, int y);

// x(k) := a * x(k), k = 1..n; a = 0 is not a special case (0 * inf is NaN).
//   n in, a in, x in/out (vector)
void SSCAL(EntryPool& pool, int n, Real a, int x);

}  // namespace quelmar
