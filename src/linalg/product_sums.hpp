// Sums of products with a single rounding per term, the arithmetic of
// Multiply, Exponentiate and LinearlyCombine.
#pragma once

#include "base/types.hpp"
#include "base/workspace_types.hpp"
#include "linalg/vector_width.hpp"

namespace quelmar {

// p + q rounded once to single precision. p and q must be exact: each a
// single or a product of two singles, which a double holds without error.
Real RoundedSum(double p, double q);

// The ways of forming the sums; every one gives the same bits. Fused uses
// the processor's fused multiply-add, which rounds the exact b * a + s
// once, just as required; Wide adds the exact product in double and takes
// the exact path only where that rounding could differ; Exact takes the
// exact path for every step. A method the processor lacks falls back to
// the next one. Tests run each one; the program uses the best.
enum class ProductMethod { kFused, kWide, kExact };

// The fastest method this processor has at the program's vector width
// (kFused at every width but kScalar).
ProductMethod BestProductMethod();

// result(i, j) := sum over l = 1..p of B(l, j) * A(i, l), the running sum
// starting from 0 and rounded to single precision once per term (the
// exact product plus the sum so far), l ascending. A is the m x p block at
// a with leading dimension lda, B the p x q block at b with leading
// dimension ldb; the m x q result at result (leading dimension m) must not
// overlap either of them.
void MultiplyBlocks(EntryPool& pool, int a, int lda, int m, int p, int b,
                    int ldb, int q, int result);
// kFused at the given width (one the processor lacks falls back to the
// next method; kScalar has no fused path).
void MultiplyBlocks(EntryPool& pool, int a, int lda, int m, int p, int b,
                    int ldb, int q, int result, ProductMethod method,
                    VectorWidth width = ProgramVectorWidth());

}  // namespace quelmar
