// BLAS: level-1 vector kernels on contiguous vectors in the pool.
#include "linalg/blas.hpp"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUELMAR_BLAS_AVX2 1
#endif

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

#if QUELMAR_BLAS_AVX2
namespace {

// The vectors eight entries at a time, then four, then one by one. Each
// lane is the product a * x(k), rounded, added to y(k), rounded: the
// scalar arithmetic, with the operands in the order the compiled SAXPY
// has them (which of two NaNs comes through).
__attribute__((target("avx2"))) void AxpysByEight(Real* x, int n,
                                                 const Real* a, Real* y,
                                                 int stride, int count) {
  const int whole = n - n % 8;
  for (int c = 0; c < count; ++c) {
    if (a[c] == 0.0f) continue;
    const __m256 factor = _mm256_set1_ps(a[c]);
    Real* yc = y + c * stride;
    for (int k = 0; k < whole; k += 8) {
      const __m256 product = _mm256_mul_ps(_mm256_loadu_ps(x + k), factor);
      _mm256_storeu_ps(yc + k,
                       _mm256_add_ps(product, _mm256_loadu_ps(yc + k)));
    }
    int k = whole;
    if (k + 4 <= n) {
      const __m128 product = _mm_mul_ps(_mm_loadu_ps(x + k),
                                        _mm256_castps256_ps128(factor));
      _mm_storeu_ps(yc + k, _mm_add_ps(product, _mm_loadu_ps(yc + k)));
      k += 4;
    }
    for (; k < n; ++k) yc[k] = x[k] * a[c] + yc[k];
  }
}

}  // namespace
#endif

void AxpysSideBySide(EntryPool& pool, int n, const Real* a, int x, int y,
                     int stride, int count) {
  if (n <= 0) return;
#if QUELMAR_BLAS_AVX2
  if (__builtin_cpu_supports("avx2")) {
    AxpysByEight(&pool[x], n, a, &pool[y], stride, count);
    return;
  }
#endif
  for (int c = 0; c < count; ++c) SAXPY(pool, n, a[c], x, y + c * stride);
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
