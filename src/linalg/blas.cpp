// BLAS: level-1 vector kernels on contiguous vectors in the pool.
#include "linalg/blas.hpp"

#include <cmath>

#define QUELMAR_LANES_KERNELS "linalg/blas_lanes.inc"
#include "linalg/for_each_width.hpp"

namespace quelmar {

Int16 ISAMAX(const EntryPool& pool, int n, int x) {
  if (n < 1) return 0;
  int best = 1;
  Real largest = std::fabs(pool[x]);
  for (int k = 2; k <= n; ++k) {
    const Real magnitude = std::fabs(pool[x + k - 1]);
    if (magnitude > largest) {
      best = k;
      largest = magnitude;
    }
  }
  return static_cast<Int16>(best);
}

Real SASUM(const EntryPool& pool, int n, int x) {
  Real sum = 0.0f;
  for (int k = 1; k <= n; ++k) sum = sum + std::fabs(pool[x + k - 1]);
  return sum;
}

void SAXPY(EntryPool& pool, int n, Real a, int x, int y) {
  if (n <= 0 || a == 0.0f) return;
  for (int k = 1; k <= n; ++k) {
    pool[y + k - 1] = pool[y + k - 1] + a * pool[x + k - 1];
  }
}

void SCOPY(EntryPool& pool, int n, int x, int y) {
  for (int k = 1; k <= n; ++k) pool[y + k - 1] = pool[x + k - 1];
}

Real SDOT(const EntryPool& pool, int n, int x, int y) {
  Real sum = 0.0f;
  for (int k = 1; k <= n; ++k) {
    sum = sum + pool[x + k - 1] * pool[y + k - 1];
  }
  return sum;
}

namespace {

template <int G>
void DotsOfGroup(const Real* x, int n, const Real* y, int stride, Real* dots) {
  Real sum[G];
  for (int c = 0; c < G; ++c) sum[c] = 0.0f;
  for (int k = 0; k < n; ++k) {
    const Real xk = x[k];
    for (int c = 0; c < G; ++c) sum[c] = sum[c] + xk * y[c * stride + k];
  }
  for (int c = 0; c < G; ++c) dots[c] = sum[c];
}

}  // namespace

void DotsSideBySide(const EntryPool& pool, int n, int x, int y, int stride,
                    int count, Real* dots) {
  for (int c0 = 0; c0 < count; c0 += 8) {
    Real* out = dots + c0;
    if (n <= 0) {
      for (int c = c0; c < count && c < c0 + 8; ++c) dots[c] = 0.0f;
      continue;
    }
    const Real* xv = &pool[x];
    const Real* yv = &pool[y + c0 * stride];
    switch (count - c0) {
      case 1: DotsOfGroup<1>(xv, n, yv, stride, out); break;
      case 2: DotsOfGroup<2>(xv, n, yv, stride, out); break;
      case 3: DotsOfGroup<3>(xv, n, yv, stride, out); break;
      case 4: DotsOfGroup<4>(xv, n, yv, stride, out); break;
      case 5: DotsOfGroup<5>(xv, n, yv, stride, out); break;
      case 6: DotsOfGroup<6>(xv, n, yv, stride, out); break;
      case 7: DotsOfGroup<7>(xv, n, yv, stride, out); break;
      default: DotsOfGroup<8>(xv, n, yv, stride, out); break;
    }
  }
}

namespace {
constexpr int kShortestVector = 8;
}  // namespace

void AxpysSideBySide(EntryPool& pool, int n, const Real* a, int x, int y,
                     int stride, int count) {
  AxpysSideBySide(pool, n, a, x, y, stride, count, ProgramVectorWidth());
}

void AxpysSideBySide(EntryPool& pool, int n, const Real* a, int x, int y,
                     int stride, int count, VectorWidth width) {
  if (n <= 0) return;
  // Vectors this short run faster as scalar loops (measured at orders 4
  // and 8: the masked registers cost more than they save).
  if (n < kShortestVector) width = VectorWidth::kScalar;
  switch (width) {
#if QUELMAR_LANES_X86
    case VectorWidth::k512:
      w512::Axpys(&pool[x], n, a, &pool[y], stride, count);
      return;
    case VectorWidth::k256:
      w256::Axpys(&pool[x], n, a, &pool[y], stride, count);
      return;
#endif
#if QUELMAR_LANES_128
    case VectorWidth::k128:
      w128::Axpys(&pool[x], n, a, &pool[y], stride, count);
      return;
#endif
    default:
      break;
  }
  for (int c = 0; c < count; ++c) SAXPY(pool, n, a[c], x, y + c * stride);
}

void AxpysIntoOne(EntryPool& pool, int n, const Real* a, int x, int stride,
                  int count, int y) {
  AxpysIntoOne(pool, n, a, x, stride, count, y, ProgramVectorWidth());
}

void AxpysIntoOne(EntryPool& pool, int n, const Real* a, int x, int stride,
                  int count, int y, VectorWidth width) {
  if (n <= 0) return;
  // Vectors this short run faster as scalar loops (measured at orders 4
  // and 8: the masked registers cost more than they save).
  if (n < kShortestVector) width = VectorWidth::kScalar;
  switch (width) {
#if QUELMAR_LANES_X86
    case VectorWidth::k512:
      w512::AxpysIntoOne(&pool[x], n, a, stride, count, &pool[y]);
      return;
    case VectorWidth::k256:
      w256::AxpysIntoOne(&pool[x], n, a, stride, count, &pool[y]);
      return;
#endif
#if QUELMAR_LANES_128
    case VectorWidth::k128:
      w128::AxpysIntoOne(&pool[x], n, a, stride, count, &pool[y]);
      return;
#endif
    default:
      break;
  }
  for (int c = 0; c < count; ++c) SAXPY(pool, n, a[c], x + c * stride, y);
}

// The sum of squares is kept relative to xmax: while every magnitude seen
// so far is below cutlo ("small"), xmax is the largest of them; once a
// mid-range magnitude appears the sum is brought back to absolute terms
// (xmax = 1); a magnitude above cuthi / n makes it relative to that
// magnitude again. Dividing by n keeps n unscaled squares, each at most
// (cuthi / n)^2, from overflowing the sum. The comparisons widen the float
// magnitude to double exactly.
Real SNRM2(const EntryPool& pool, int n, int x) {
  constexpr double kCutLo = 1.0e-15;
  constexpr double kCutHi = 1.0e19;
  if (n <= 0) return 0.0f;
  const double hitest = kCutHi / n;

  Real sum = 0.0f;
  Real xmax = 1.0f;
  bool small = true;

  // Skip the leading zeros; i ends as the number of them (n if all are).
  int i = 0;
  while (i < n - 1 && pool[x + i] == 0.0f) ++i;
  if (pool[x + i] == 0.0f) ++i;
  if (i < n) xmax = std::fabs(pool[x + i]);

  for (int k = i + 1; k <= n; ++k) {
    const Real element = pool[x + k - 1];
    const Real magnitude = std::fabs(element);
    const double wide = magnitude;
    // In the middle range nothing is scaled (xmax is 1, and x / 1 is x):
    // the common case, with no division.
    if (!small && xmax == 1.0f && wide <= hitest) {
      sum = sum + element * element;
      continue;
    }
    if (small && wide < kCutLo && magnitude > xmax) {
      const Real ratio = xmax / element;
      sum = sum * (ratio * ratio);
      xmax = magnitude;
    } else if (wide > hitest && magnitude >= xmax) {
      small = false;
      const Real ratio = xmax / element;
      sum = sum * (ratio * ratio);
      xmax = magnitude;
    } else if (small && wide >= kCutLo && wide <= hitest) {
      small = false;
      sum = sum * xmax * xmax;
      xmax = 1.0f;
    }
    const Real scaled = element / xmax;
    sum = sum + scaled * scaled;
  }
  return std::sqrt(sum) * xmax;
}

void SSWAP(EntryPool& pool, int n, int x, int y) {
  for (int k = 1; k <= n; ++k) {
    const Real t = pool[x + k - 1];
    pool[x + k - 1] = pool[y + k - 1];
    pool[y + k - 1] = t;
  }
}

void SSCAL(EntryPool& pool, int n, Real a, int x) {
  for (int k = 1; k <= n; ++k) pool[x + k - 1] = a * pool[x + k - 1];
}

}  // namespace quelmar
