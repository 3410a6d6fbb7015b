// The side-by-side loops of HQR2 and their one-at-a-time forms.
#include "eigen/eispack_kernels.hpp"

#include <algorithm>

// The kernels of each width need Reflection and the one-by-one loops.
#define QUELMAR_LANES_KERNELS "eigen/eispack_lanes.inc"
#include "linalg/for_each_width.hpp"
namespace quelmar {

namespace {

using one_by_one::ReflectColumnsOneByOne;
using one_by_one::ReflectRowsOneByOne;

// Replaces rows low..igh of Z by their product with the upper triangle of H, in place. Column j is
// a sum over columns low..min(j, igh), so the columns must go from n downwards: once column 5 is
// overwritten, columns 4, 3, ... no longer need its old value. Ascending order would feed new
// values into later sums.
void TransformVectorsOneByOne(Real* z, const Real* h, int n, int low,
                              int igh) {
  auto Z = [z, n](int i, int k) -> Real& { return z[(i - 1) + (k - 1) * n]; };
  for (int j = n; j >= low; --j) {
    const int last = std::min(j, igh);
    const Real* hj = h + (j - 1) * n;
    for (int i = low; i <= igh; ++i) {
      Real zz = 0.0f;
      // The sum starts at zero and adds in increasing k. TransformGroup keeps this order for each
      // entry, because a different order could round differently in single precision.
      for (int k = low; k <= last; ++k) zz = zz + Z(i, k) * hj[k - 1];
      Z(i, j) = zz;
    }
  }
}

// Kept out of line, so that the side-by-side path is entered without
// saving the registers these loops use.
__attribute__((noinline)) void DoubleStepOutOfLine(Real* h, Real* z, int n,
                                                   int k, int last, int low,
                                                   int igh, bool notlas,
                                                   const Reflection& f) {
  one_by_one::DoubleStep(h, z, n, k, last, low, igh, notlas, f);
}



// The width the side-by-side form runs at, kScalar for the one-by-one
// form (or where the processor does not run the width).
VectorWidth SideBySideWidth(StepMethod method, VectorWidth width) {
  if (method != StepMethod::kSideBySide || !RunsVectorWidth(width)) {
    return VectorWidth::kScalar;
  }
  return width;
}

}  // namespace

StepMethod BestStepMethod() {
  return ProgramVectorWidth() != VectorWidth::kScalar ? StepMethod::kSideBySide
                                                      : StepMethod::kOneByOne;
}

DoubleStepKernel DoubleStepKernelFor(StepMethod method, VectorWidth width) {
  switch (SideBySideWidth(method, width)) {
#if QUELMAR_LANES_X86
    case VectorWidth::k512: return w512::DoubleStep;
    case VectorWidth::k256: return w256::DoubleStep;
#endif
#if QUELMAR_LANES_128
    case VectorWidth::k128: return w128::DoubleStep;
#endif
    default: break;
  }
  return DoubleStepOutOfLine;
}

void DoubleStepTransformation(EntryPool& pool, int h, int z, int n, int k,
                              int last, int low, int igh, bool notlas,
                              const Reflection& f, StepMethod method,
                              VectorWidth width) {
  DoubleStepKernelFor(method, width)(&pool[h], &pool[z], n, k, last, low, igh,
                                     notlas, f);
}

void TransformVectors(EntryPool& pool, int z, int h, int n, int low,
                      int igh, StepMethod method, VectorWidth width) {
  if (low > igh) {
    // No rows to form; the columns' sums are never computed.
    return;
  }
  Real* zv = &pool[z];
  const Real* hv = &pool[h];
  switch (SideBySideWidth(method, width)) {
#if QUELMAR_LANES_X86
    case VectorWidth::k512: w512::TransformVectors(zv, hv, n, low, igh); return;
    case VectorWidth::k256: w256::TransformVectors(zv, hv, n, low, igh); return;
#endif
#if QUELMAR_LANES_128
    case VectorWidth::k128: w128::TransformVectors(zv, hv, n, low, igh); return;
#endif
    default:
      break;
  }
  TransformVectorsOneByOne(zv, hv, n, low, igh);
}

}  // namespace quelmar
