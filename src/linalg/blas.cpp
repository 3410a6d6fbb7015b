// BLAS: level-1 vector kernels on contiguous vectors in the pool.
#include "linalg/blas.hpp"

#include <cmath>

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

// The sum of squares is kept relative to xmax: while every magnitude seen
// so far is below cutlo ("small"), xmax is the largest of them; once a
// mid-range magnitude appears the sum is brought back to absolute terms
// (xmax = 1); a magnitude above cuthi makes it relative to that magnitude
// again. The comparisons widen the float magnitude to double exactly.
Real SNRM2(const EntryPool& pool, int n, int x) {
  constexpr double kCutLo = 1.0e-15;
  constexpr double kCutHi = 1.0e19;
  if (n <= 0) return 0.0f;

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
    if (small && wide < kCutLo && magnitude > xmax) {
      const Real ratio = xmax / element;
      sum = sum * (ratio * ratio);
      xmax = magnitude;
    } else if (wide > kCutHi && magnitude >= xmax) {
      small = false;
      const Real ratio = xmax / element;
      sum = sum * (ratio * ratio);
      xmax = magnitude;
    } else if (small && wide >= kCutLo && wide <= kCutHi) {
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
