// Test support for the eigenvalue routines: runs BALANC, ELMHES, ELTRAN,
// HQR2 and BALBAK on a pool laid out as the eigenvalue computation lays it
// out, watches that nothing outside the blocks is written, and measures
// eigenpairs against the original matrix in double precision.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <vector>

#include "base/bit_cast.hpp"
#include "eigen/eispack.hpp"
#include "workspace/workspace.hpp"

namespace quelmar::eispack_test {

// A NaN with a payload that no routine produces: any write outside the
// blocks changes the bits.
constexpr std::uint32_t kSentinelBits = 0x7FC0BEEFu;

inline bool IsSentinel(float v) {
  return quelmar::BitCast<std::uint32_t>(v) == kSentinelBits;
}

// The work areas below the matrix, as the eigenvalue computation places
// them under an argument copy at the top of the pool.
struct EigenLayout {
  int n = 0;
  int b = 0;      // the n x n matrix
  int scale = 0;  // n entries
  int wi = 0;     // n entries
  int wr = 0;     // n entries
  int z = 0;      // n x n entries
  int first() const { return z; }
  int last() const { return b + n * n - 1; }
};

inline EigenLayout TopLayout(int n) {
  EigenLayout layout;
  layout.n = n;
  layout.b = kPoolSize - n * n + 1;
  layout.scale = layout.b - n;
  layout.wi = layout.b - 2 * n;
  layout.wr = layout.b - 3 * n;
  layout.z = layout.b - 3 * n - n * n;
  return layout;
}

// A row-major matrix of floats, as the tests write them.
struct Matrix {
  int n = 0;
  std::vector<float> a;  // row-major
  float operator()(int i, int j) const { return a[(i - 1) * n + (j - 1)]; }
  float& operator()(int i, int j) { return a[(i - 1) * n + (j - 1)]; }
};

inline Matrix MakeMatrix(int n, std::vector<float> rowMajor) {
  return Matrix{n, std::move(rowMajor)};
}

struct EigenRun {
  int n = 0;
  Int16 low = 0;
  Int16 igh = 0;
  bool failed = false;
  bool outsideUntouched = false;  // no write outside the blocks
  std::vector<float> wr, wi, scale;
  std::vector<float> z;  // column-major, as in the pool
  float Z(int i, int j) const { return z[(j - 1) * n + (i - 1)]; }
};

inline std::unique_ptr<EntryPool> SentinelPool() {
  auto pool = std::make_unique<EntryPool>();
  pool->entry.fill(quelmar::BitCast<float>(kSentinelBits));
  return pool;
}

inline void LoadMatrix(EntryPool& pool, int start, const Matrix& m) {
  for (int i = 1; i <= m.n; ++i)
    for (int j = 1; j <= m.n; ++j)
      pool[ElementPosition(start, i, j, m.n)] = m(i, j);
}

inline std::vector<float> ReadVector(const EntryPool& pool, int start,
                                     int count) {
  std::vector<float> v(count);
  for (int i = 0; i < count; ++i) v[i] = pool[start + i];
  return v;
}

// The whole eigenvalue path on m, BALBAK only after a successful HQR2.
inline EigenRun RunEigenChain(const Matrix& m) {
  const int n = m.n;
  const EigenLayout layout = TopLayout(n);
  auto pool = SentinelPool();
  LoadMatrix(*pool, layout.b, m);

  EigenRun run;
  run.n = n;
  std::array<Int16, kEigenMaxOrder> perm{};
  BALANC(*pool, layout.b, n, run.low, run.igh, layout.scale);
  ELMHES(*pool, layout.b, n, run.low, run.igh, perm);
  ELTRAN(*pool, layout.b, n, run.low, run.igh, perm, layout.z);
  HQR2(*pool, layout.b, n, run.low, run.igh, layout.z, layout.wr, layout.wi,
       run.failed);
  if (!run.failed) BALBAK(*pool, n, run.low, run.igh, layout.scale, layout.z);

  run.outsideUntouched = true;
  for (int p = 0; p <= kPoolSize; ++p) {
    if (p >= layout.first() && p <= layout.last()) continue;
    if (!IsSentinel((*pool)[p])) run.outsideUntouched = false;
  }
  run.wr = ReadVector(*pool, layout.wr, n);
  run.wi = ReadVector(*pool, layout.wi, n);
  run.scale = ReadVector(*pool, layout.scale, n);
  run.z = ReadVector(*pool, layout.z, n * n);
  return run;
}

// Runs f on another thread and ends the test program when it does not
// finish in time: a routine that loops forever fails loudly instead of
// stalling the suite.
template <class F>
auto FinishesWithin(std::chrono::seconds limit, F f) {
  auto task = std::async(std::launch::async, f);
  if (task.wait_for(limit) == std::future_status::timeout) {
    std::fprintf(stderr, "an eigenvalue routine did not return within %llds\n",
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  return task.get();
}

inline double FrobeniusNorm(const Matrix& m) {
  double sum = 0.0;
  for (float v : m.a) sum += static_cast<double>(v) * v;
  return std::sqrt(sum);
}

// The eigenvector belonging to eigenvalue k as a complex vector: column k
// for a real eigenvalue; for a pair, columns j and j + 1 (j the member with
// positive imaginary part), conjugated for the member with negative one.
inline std::vector<std::complex<double>> Eigenvector(const EigenRun& run,
                                                     int k) {
  std::vector<std::complex<double>> v(run.n);
  const float wi = run.wi[k - 1];
  for (int i = 1; i <= run.n; ++i) {
    if (wi == 0.0f) {
      v[i - 1] = run.Z(i, k);
    } else if (wi > 0.0f) {
      v[i - 1] = {run.Z(i, k), run.Z(i, k + 1)};
    } else {
      v[i - 1] = {run.Z(i, k - 1), -static_cast<double>(run.Z(i, k))};
    }
  }
  return v;
}

inline std::complex<double> Eigenvalue(const EigenRun& run, int k) {
  return {run.wr[k - 1], run.wi[k - 1]};
}

// ||A v - lambda v||_2 / (||A||_F ||v||_2) for eigenpair k, in double;
// infinite for a zero vector, so that a vanished eigenvector never passes.
inline double EigenpairResidual(const Matrix& m, const EigenRun& run, int k) {
  const auto v = Eigenvector(run, k);
  const auto lambda = Eigenvalue(run, k);
  double residual = 0.0;
  double vnorm = 0.0;
  for (int i = 1; i <= m.n; ++i) {
    std::complex<double> sum = 0.0;
    for (int j = 1; j <= m.n; ++j) sum += static_cast<double>(m(i, j)) * v[j - 1];
    residual += std::norm(sum - lambda * v[i - 1]);
    vnorm += std::norm(v[i - 1]);
  }
  const double anorm = FrobeniusNorm(m);
  if (!(vnorm > 0.0)) return INFINITY;
  if (anorm == 0.0) return std::sqrt(residual);
  return std::sqrt(residual) / (anorm * std::sqrt(vnorm));
}

// The pairing of consecutive eigenvalues that the routine promises: a
// complex pair is consecutive with the positive imaginary part first and
// equal real parts and opposite imaginary parts.
inline bool PairsWellFormed(const EigenRun& run) {
  for (int k = 1; k <= run.n; ++k) {
    const float wi = run.wi[k - 1];
    if (wi > 0.0f) {
      if (k == run.n) return false;
      if (run.wr[k] != run.wr[k - 1] || run.wi[k] != -wi) return false;
      ++k;
    } else if (wi < 0.0f) {
      return false;
    }
  }
  return true;
}

}  // namespace quelmar::eispack_test
