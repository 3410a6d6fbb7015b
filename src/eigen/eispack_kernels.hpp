// The loops of HQR2 that update many entries independently with the same
// few operations: the double QR step applied along three (or two) rows and
// down three (or two) columns, and the multiplication of the eigenvectors
// by the accumulated transformations. Each has two forms giving the same
// bits: one entry at a time, as published, and several entries side by
// side in vector registers of a given width (vector_width.hpp), each entry
// with its own operations in their published order (a separate rounded
// multiply and add, never fused). Tests run both at every width; HQR2
// uses the side-by-side form at the program's width.
//
// Positions and leading dimensions address the pool as in eispack.hpp; the
// caller guarantees that every entry named lies within the pool.
#pragma once

#include "base/types.hpp"
#include "base/workspace_types.hpp"
#include "linalg/vector_width.hpp"

namespace quelmar {

enum class StepMethod { kSideBySide, kOneByOne };

// kSideBySide unless the program's vector width is kScalar.
StepMethod BestStepMethod();

// The scalars of one transformation of a double QR step.
struct Reflection {
  Real x, y, zz, q, r;
};

// Transformation k (m <= k <= na) of a double QR step on the n x n
// blocks H at h and Z at z (leading dimension n, not overlapping), in the
// published order, with p formed anew for every entry:
//   row modification, for j = k..n:
//     p = H(k, j) + q * H(k + 1, j);
//     if notlas: p = p + r * H(k + 2, j), H(k + 2, j) = H(k + 2, j) - p * zz;
//     H(k + 1, j) = H(k + 1, j) - p * y; H(k, j) = H(k, j) - p * x;
//   column modification, for i = 1..last (last = min(en, k + 3)):
//     p = x * H(i, k) + y * H(i, k + 1);
//     if notlas: p = p + zz * H(i, k + 2), H(i, k + 2) = H(i, k + 2) - p * r;
//     H(i, k + 1) = H(i, k + 1) - p * q; H(i, k) = H(i, k) - p;
//   and the same column modification of Z for i = low..igh.
// Without notlas (k = na) nothing in row or column k + 2 is touched. The
// side-by-side form takes the row modification four entries of a column
// at a time, from H(k, j), and writes back unchanged the ones it does not
// modify (H(k + 3, j), and without notlas H(k + 2, j) too); it does so
// only where four or more columns remain, that is k + 3 <= n, so that they
// are entries of column j. The side-by-side form runs at width (a width
// the processor lacks, or kScalar, gives the one-by-one form).
void DoubleStepTransformation(EntryPool& pool, int h, int z, int n, int k,
                              int last, int low, int igh, bool notlas,
                              const Reflection& f, StepMethod method,
                              VectorWidth width = ProgramVectorWidth());

// DoubleStepTransformation's form for method and width, on the blocks'
// first entries, chosen once so that HQR2 calls it straight.
using DoubleStepKernel = void (*)(Real* h, Real* z, int n, int k, int last,
                                  int low, int igh, bool notlas,
                                  const Reflection& f);
DoubleStepKernel DoubleStepKernelFor(StepMethod method, VectorWidth width);

// The one-by-one form of DoubleStepTransformation on the blocks' first
// entries, inline: at small orders its loops are shorter than a call.
namespace one_by_one {

inline void ReflectRowsOneByOne(Real* h, int ld, int count, bool three,
                                const Reflection& f) {
  for (int c = 0; c < count; ++c) {
    Real* u = h + c * ld;
    Real p = u[0] + f.q * u[1];
    if (three) {
      p = p + f.r * u[2];
      u[2] = u[2] - p * f.zz;
    }
    u[1] = u[1] - p * f.y;
    u[0] = u[0] - p * f.x;
  }
}

// The columns u, v and w do not overlap (w is v when three is false).
inline void ReflectColumnsOneByOne(Real* __restrict u, Real* __restrict v,
                                   Real* w, int count, bool three,
                                   const Reflection& f) {
  for (int i = 0; i < count; ++i) {
    Real p = f.x * u[i] + f.y * v[i];
    if (three) {
      p = p + f.zz * w[i];
      w[i] = w[i] - p * f.r;
    }
    v[i] = v[i] - p * f.q;
    u[i] = u[i] - p;
  }
}

// With two rows and columns the third is never touched, and may lie
// beyond the block.
inline void DoubleStep(Real* h, Real* z, int n, int k, int last, int low,
                       int igh, bool notlas, const Reflection& f) {
  Real* hk = h + (k - 1) * n;
  ReflectRowsOneByOne(hk + (k - 1), n, n - k + 1, notlas, f);
  ReflectColumnsOneByOne(hk, hk + n, notlas ? hk + 2 * n : hk + n, last,
                         notlas, f);
  Real* zk = z + (k - 1) * n + (low - 1);
  ReflectColumnsOneByOne(zk, zk + n, notlas ? zk + 2 * n : zk + n,
                         igh - low + 1, notlas, f);
}

}  // namespace one_by_one

// For j = n step -1 until low and i = low..igh:
//   Z(i, j) = sum over k = low..min(j, igh) of Z(i, k) * H(k, j),
// from 0, k ascending, rounded after every product and every sum. Z and H
// are the n x n blocks at z and h (leading dimension n), not overlapping.
void TransformVectors(EntryPool& pool, int z, int h, int n, int low,
                      int igh, StepMethod method,
                      VectorWidth width = ProgramVectorWidth());

// HQR2 of eispack.hpp with its loops in the given form.
void HQR2(EntryPool& pool, int h, int n, Int16 low, Int16 igh, int z,
          int wr, int wi, bool& failed, StepMethod method);

}  // namespace quelmar
