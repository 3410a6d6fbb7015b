// The kernels that run several dot products or several SAXPYs side by
// side, and SQRDC, which is built on them: bit for bit the values of SDOT
// and SAXPY one vector at a time, and of SQRDC written out step by step
// with the single-vector kernels as it is published (a NaN where they have
// a NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "base/bit_cast.hpp"
#include "linalg/blas.hpp"
#include "linalg/linpack.hpp"

namespace quelmar {
namespace {

std::uint32_t Bits(Real x) { return quelmar::BitCast<std::uint32_t>(x); }

// The same bits, or both NaN: which of two NaN operands an addition or
// multiplication passes on is the compiler's choice (it may swap the
// operands, and its vector and scalar loops differ), and no part of the
// program can tell one NaN from another.
bool Same(Real a, Real b) {
  return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b));
}

void ExpectSamePools(const EntryPool& mine, const EntryPool& theirs,
                     const char* what) {
  int differing = 0;
  for (int k = 1; k <= kPoolSize; ++k) {
    if (!Same(mine[k], theirs[k]) && ++differing <= 3) {
      ADD_FAILURE() << what << ": position " << k << " holds " << mine[k]
                    << ", one at a time " << theirs[k];
    }
  }
  EXPECT_EQ(differing, 0) << what;
}

constexpr Real kInfinity = std::numeric_limits<Real>::infinity();

// Random entries with some exact zeros, some infinities and some very
// small and very large magnitudes.
void Fill(EntryPool& pool, std::mt19937& random) {
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::uniform_int_distribution<int> kind(0, 99);
  for (int k = 1; k <= kPoolSize; ++k) {
    const int c = kind(random);
    pool[k] = c == 0 ? 0.0f
              : c == 1 ? kInfinity
              : c == 2 ? uniform(random) * 1e-30f
              : c == 3 ? uniform(random) * 1e30f
                       : uniform(random);
  }
}

TEST(BlasSideBySideTest, DotsAreThoseOfSdot) {
  std::mt19937 random(3);
  EntryPool pool;
  Fill(pool, random);
  for (int n : {-1, 0, 1, 2, 7, 8, 9, 16, 31, 50}) {
    for (int count = 0; count <= 19; ++count) {
      for (int stride : {n > 0 ? n : 1, 53}) {
        const int x = 1 + 13 * count;
        const int y = 700 + 3 * n;
        Real dots[19];
        DotsSideBySide(pool, n, x, y, stride, count, dots);
        for (int c = 0; c < count; ++c) {
          ASSERT_TRUE(Same(dots[c], SDOT(pool, n, x, y + c * stride)))
              << "n = " << n << ", count = " << count << ", c = " << c;
        }
      }
    }
  }
}

TEST(BlasSideBySideTest, AxpysAreThoseOfSaxpy) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> uniform(-2.0f, 2.0f);
  for (int n : {-1, 0, 1, 3, 7, 8, 9, 15, 16, 17, 33, 50}) {
    for (int count = 0; count <= 11; ++count) {
      EntryPool mine;
      Fill(mine, random);
      EntryPool theirs = mine;
      std::vector<Real> factors(count + 1);
      for (int c = 0; c < count; ++c) {
        // Some zero factors: their vectors stay as they are even where x
        // holds an infinity.
        factors[c] = c % 4 == 2 ? 0.0f : uniform(random);
      }
      const int x = 3;
      const int y = 100 + n % 5;
      const int stride = 57;
      AxpysSideBySide(mine, n, factors.data(), x, y, stride, count);
      for (int c = 0; c < count; ++c) {
        SAXPY(theirs, n, factors[c], x, y + c * stride);
      }
      ExpectSamePools(mine, theirs, "AxpysSideBySide");
    }
  }
}

// SQRDC as published, with the single-vector kernels.
void PublishedSqrdc(EntryPool& pool, int x, int n, int p, int qraux,
                    PivotVector& jpvt, int work, bool job) {
  auto X = [&](int i, int j) -> Real& {
    return pool[ElementPosition(x, i, j, n)];
  };
  auto At = [&](int i, int j) { return ElementPosition(x, i, j, n); };
  auto Qraux = [&](int j) -> Real& { return pool[qraux + j - 1]; };
  auto Work = [&](int j) -> Real& { return pool[work + j - 1]; };
  const int pl = 1;
  const int pu = job ? p : 0;
  if (job) {
    for (int j = 1; j <= p; ++j) jpvt[j] = static_cast<Int16>(j);
  }
  for (int j = pl; j <= pu; ++j) {
    Qraux(j) = SNRM2(pool, n, At(1, j));
    Work(j) = Qraux(j);
  }
  const int lup = n < p ? n : p;
  for (int l = 1; l <= lup; ++l) {
    if (pl <= l && l < pu) {
      Real maxnrm = 0.0f;
      int maxj = l;
      for (int j = l; j <= pu; ++j) {
        if (Qraux(j) > maxnrm) {
          maxnrm = Qraux(j);
          maxj = j;
        }
      }
      if (maxj != l) {
        SSWAP(pool, n, At(1, l), At(1, maxj));
        Qraux(maxj) = Qraux(l);
        Work(maxj) = Work(l);
        const Int16 jp = jpvt[maxj];
        jpvt[maxj] = jpvt[l];
        jpvt[l] = jp;
      }
    }
    Qraux(l) = 0.0f;
    if (l == n) continue;
    Real nrmxl = SNRM2(pool, n - l + 1, At(l, l));
    if (nrmxl == 0.0f) continue;
    if (X(l, l) != 0.0f) nrmxl = SIGN(nrmxl, X(l, l));
    SSCAL(pool, n - l + 1, 1.0f / nrmxl, At(l, l));
    X(l, l) = 1.0f + X(l, l);
    for (int j = l + 1; j <= p; ++j) {
      const Real t = -SDOT(pool, n - l + 1, At(l, l), At(l, j)) / X(l, l);
      SAXPY(pool, n - l + 1, t, At(l, l), At(l, j));
      if (j < pl || j > pu) continue;
      if (Qraux(j) == 0.0f) continue;
      Real tt = 1.0f - (std::fabs(X(l, j)) / Qraux(j)) *
                           (std::fabs(X(l, j)) / Qraux(j));
      tt = AMAX1(tt, 0.0f);
      const Real t2 = tt;
      const double g = static_cast<double>(Qraux(j)) / Work(j);
      tt = static_cast<Real>(1.0 + 0.05 * static_cast<double>(tt) * (g * g));
      if (tt != 1.0f) {
        Qraux(j) = Qraux(j) * std::sqrt(t2);
      } else {
        Qraux(j) = SNRM2(pool, n - l, At(l + 1, j));
        Work(j) = Qraux(j);
      }
    }
    Qraux(l) = X(l, l);
    X(l, l) = -nrmxl;
  }
}

TEST(BlasSideBySideTest, SqrdcIsThePublishedOne) {
  std::mt19937 random(17);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  constexpr int kX = 1;
  constexpr int kQraux = 3000;
  constexpr int kWork = 3100;
  for (int n : {1, 2, 3, 8, 9, 17, 30}) {
    for (int p : {1, 2, 5, 8, 9, 16, 21, 40}) {
      // Random; a zero column; nearly parallel columns, whose norms
      // cancel and are computed again; an infinity.
      for (int kind = 0; kind < 4; ++kind) {
        for (bool job : {true, false}) {
          EntryPool mine;
          for (int k = 0; k < n * p; ++k) mine[kX + k] = uniform(random);
          if (kind == 1) {
            for (int i = 0; i < n; ++i) mine[kX + n * (p / 2) + i] = 0.0f;
          }
          if (kind == 2) {
            for (int j = 1; j < p; ++j) {
              for (int i = 0; i < n; ++i) {
                mine[kX + n * j + i] =
                    mine[kX + i] * (1.0f + 1e-4f * uniform(random));
              }
            }
          }
          if (kind == 3) mine[kX + n * p / 2] = kInfinity;
          EntryPool theirs = mine;
          PivotVector myPivots;
          PivotVector theirPivots;
          SQRDC(mine, kX, n, p, kQraux, myPivots, kWork, job);
          PublishedSqrdc(theirs, kX, n, p, kQraux, theirPivots, kWork, job);
          ExpectSamePools(mine, theirs, "SQRDC");
          for (int j = 1; j <= p && job; ++j) {
            ASSERT_EQ(myPivots[j], theirPivots[j]) << "n = " << n
                                                   << ", p = " << p;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quelmar
