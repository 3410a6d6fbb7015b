// The loops of HQR2 that run many entries side by side: each form (side by
// side and one by one) leaves, bit for bit, the pool the published loops
// leave (a NaN where they have a NaN), and HQR2 gives the same pool with
// either form, on random inputs with zeros, infinities, NaNs, tiny and huge
// magnitudes, isolated roots and complex pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "base/bit_cast.hpp"
#include "eigen/eispack.hpp"
#include "eigen/eispack_kernels.hpp"

namespace quelmar {
namespace {

constexpr Real kInf = std::numeric_limits<Real>::infinity();
constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();
constexpr StepMethod kMethods[] = {StepMethod::kSideBySide,
                                   StepMethod::kOneByOne};

// The same bits, or both NaN: which of two NaN operands an operation
// passes on is the compiler's choice, and nothing can tell NaNs apart.
bool Same(Real a, Real b) {
  return quelmar::BitCast<std::uint32_t>(a) == quelmar::BitCast<std::uint32_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

void ExpectSamePools(const EntryPool& mine, const EntryPool& published) {
  int differing = 0;
  for (int k = 1; k <= kPoolSize; ++k) {
    if (!Same(mine[k], published[k]) && ++differing <= 3) {
      ADD_FAILURE() << "position " << k << " holds " << mine[k]
                    << ", the published loops " << published[k];
    }
  }
  EXPECT_EQ(differing, 0);
}

// Mostly uniform entries, with some zeros, infinities, NaNs and very small
// and very large magnitudes.
Real Entry(std::mt19937& random) {
  std::uniform_real_distribution<Real> uniform(-1.0f, 1.0f);
  switch (std::uniform_int_distribution<int>(0, 99)(random)) {
    case 0: return 0.0f;
    case 1: return -kInf;
    case 2: return kNaN;
    case 3: return uniform(random) * 1e-30f;
    case 4: return uniform(random) * 1e30f;
    default: return uniform(random);
  }
}

std::unique_ptr<EntryPool> RandomPool(std::mt19937& random) {
  auto pool = std::make_unique<EntryPool>();
  for (int k = 1; k <= kPoolSize; ++k) (*pool)[k] = Entry(random);
  return pool;
}

struct Blocks {
  int h, z, n;
  Real& H(EntryPool& pool, int i, int j) const {
    return pool[ElementPosition(h, i, j, n)];
  }
  Real& Z(EntryPool& pool, int i, int j) const {
    return pool[ElementPosition(z, i, j, n)];
  }
};

// The three loops of transformation k of the double QR step, as published.
void PublishedDoubleStep(EntryPool& pool, const Blocks& b, int k, int en,
                         int low, int igh, const Reflection& f) {
  const int na = en - 1;
  const bool notlas = k != na;
  for (int j = k; j <= b.n; ++j) {
    Real p = b.H(pool, k, j) + f.q * b.H(pool, k + 1, j);
    if (notlas) {
      p = p + f.r * b.H(pool, k + 2, j);
      b.H(pool, k + 2, j) = b.H(pool, k + 2, j) - p * f.zz;
    }
    b.H(pool, k + 1, j) = b.H(pool, k + 1, j) - p * f.y;
    b.H(pool, k, j) = b.H(pool, k, j) - p * f.x;
  }
  for (int i = 1; i <= std::min(en, k + 3); ++i) {
    Real p = f.x * b.H(pool, i, k) + f.y * b.H(pool, i, k + 1);
    if (notlas) {
      p = p + f.zz * b.H(pool, i, k + 2);
      b.H(pool, i, k + 2) = b.H(pool, i, k + 2) - p * f.r;
    }
    b.H(pool, i, k + 1) = b.H(pool, i, k + 1) - p * f.q;
    b.H(pool, i, k) = b.H(pool, i, k) - p;
  }
  for (int i = low; i <= igh; ++i) {
    Real p = f.x * b.Z(pool, i, k) + f.y * b.Z(pool, i, k + 1);
    if (notlas) {
      p = p + f.zz * b.Z(pool, i, k + 2);
      b.Z(pool, i, k + 2) = b.Z(pool, i, k + 2) - p * f.r;
    }
    b.Z(pool, i, k + 1) = b.Z(pool, i, k + 1) - p * f.q;
    b.Z(pool, i, k) = b.Z(pool, i, k) - p;
  }
}

TEST(EispackSideBySide, DoubleStepTransformationIsThePublishedOne) {
  struct Case {
    int n, k, en, low, igh;
  };
  // Rows from the first to far down, the last transformation (two rows),
  // counts of columns and rows around multiples of four and eight, and
  // accumulation over part of Z. H ends where the pool ends, so that the
  // entries read past the rows of the last column are its own.
  const Case cases[] = {
      {3, 1, 3, 1, 3},    {3, 2, 3, 1, 3},    {4, 1, 4, 1, 4},
      {5, 1, 5, 2, 4},    {8, 1, 8, 1, 8},    {8, 4, 8, 1, 8},
      {8, 7, 8, 1, 8},    {9, 2, 9, 1, 9},    {12, 5, 12, 3, 10},
      {16, 1, 16, 1, 16}, {16, 9, 14, 1, 16}, {17, 3, 17, 1, 17},
      {24, 1, 24, 1, 24}, {24, 12, 24, 1, 24}, {24, 18, 20, 2, 23},
      {24, 23, 24, 1, 24}, {25, 4, 25, 1, 25}, {31, 9, 31, 5, 31},
      {36, 2, 36, 1, 36}, {40, 30, 40, 1, 40}};
  std::mt19937 random(41);
  for (const Case& c : cases) {
    const Blocks b{kPoolSize - c.n * c.n + 1, 1 + c.n % 5, c.n};
    for (int trial = 0; trial < 4; ++trial) {
      SCOPED_TRACE(testing::Message() << "n " << c.n << ", k " << c.k
                                      << ", en " << c.en << ", trial "
                                      << trial);
      const auto input = RandomPool(random);
      // The scalars come from a reflection and are finite but for a
      // trial of infinite and NaN ones.
      Reflection f{Entry(random), Entry(random), Entry(random),
                   Entry(random), Entry(random)};
      if (trial == 3) f = {kInf, 0.5f, kNaN, -0.25f, 2.0f};
      auto published = std::make_unique<EntryPool>(*input);
      PublishedDoubleStep(*published, b, c.k, c.en, c.low, c.igh, f);
      for (StepMethod method : kMethods) {
        auto mine = std::make_unique<EntryPool>(*input);
        DoubleStepTransformation(*mine, b.h, b.z, c.n, c.k,
                                 std::min(c.en, c.k + 3), c.low, c.igh,
                                 c.k != c.en - 1, f, method);
        ExpectSamePools(*mine, *published);
      }
    }
  }
}

TEST(EispackSideBySide, TransformVectorsIsThePublishedOne) {
  struct Case {
    int n, low, igh;
  };
  const Case cases[] = {{1, 1, 1},   {2, 1, 2},   {3, 2, 2},   {4, 1, 4},
                        {5, 3, 5},   {7, 1, 7},   {8, 1, 8},   {9, 1, 9},
                        {11, 2, 10}, {16, 1, 16}, {17, 1, 17}, {20, 4, 20},
                        {24, 1, 24}, {24, 6, 15}, {33, 1, 33}, {40, 2, 39}};
  std::mt19937 random(43);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << ", low " << c.low
                                    << ", igh " << c.igh);
    const Blocks b{1 + c.n % 3, 2048, c.n};
    const auto input = RandomPool(random);
    auto published = std::make_unique<EntryPool>(*input);
    for (int j = c.n; j >= c.low; --j) {
      for (int i = c.low; i <= c.igh; ++i) {
        Real zz = 0.0f;
        for (int k = c.low; k <= std::min(j, c.igh); ++k) {
          zz = zz + b.Z(*published, i, k) * b.H(*published, k, j);
        }
        b.Z(*published, i, j) = zz;
      }
    }
    for (StepMethod method : kMethods) {
      auto mine = std::make_unique<EntryPool>(*input);
      TransformVectors(*mine, b.z, b.h, c.n, c.low, c.igh, method);
      ExpectSamePools(*mine, *published);
    }
  }
}

// HQR2 on what BALANC, ELMHES and ELTRAN make of random matrices: normal
// entries (complex pairs among the roots), small integers (repeated roots
// and exact zeros), rows and columns of zeros (roots isolated by BALANC),
// and a few entries infinite or NaN.
TEST(EispackSideBySide, Hqr2GivesTheSamePoolEitherWay) {
  std::mt19937 random(47);
  std::normal_distribution<Real> normal(0.0f, 1.0f);
  std::uniform_int_distribution<int> small(-3, 3);
  enum Kind { kNormal, kIntegers, kIsolated, kNonFinite };
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15, 16, 17, 20, 23, 24,
                25, 28, 31, 32, 33, 36, 40}) {
    for (Kind kind : {kNormal, kIntegers, kIsolated, kNonFinite}) {
      SCOPED_TRACE(testing::Message() << "n " << n << ", kind " << kind);
      const int a = kPoolSize - n * n + 1;
      const int scale = a - n, wi = a - 2 * n, wr = a - 3 * n;
      const int z = wr - n * n;
      auto input = std::make_unique<EntryPool>();
      for (int k = 0; k < n * n; ++k) {
        (*input)[a + k] = kind == kIntegers ? static_cast<Real>(small(random))
                                            : normal(random);
      }
      if (kind == kIsolated) {
        for (int i = 1; i <= n; ++i) {
          (*input)[ElementPosition(a, i, (n + 1) / 2, n)] = 0.0f;
          (*input)[ElementPosition(a, n, i, n)] = 0.0f;
        }
      }
      if (kind == kNonFinite) {
        (*input)[a + (n * n) / 2] = kInf;
        if (n > 3) (*input)[a + n + 1] = kNaN;
      }
      Int16 low = 0, igh = 0;
      std::array<Int16, kEigenMaxOrder> exchanges{};
      BALANC(*input, a, n, low, igh, scale);
      ELMHES(*input, a, n, low, igh, exchanges);
      ELTRAN(*input, a, n, low, igh, exchanges, z);
      auto oneByOne = std::make_unique<EntryPool>(*input);
      bool oneByOneFailed = false;
      HQR2(*oneByOne, a, n, low, igh, z, wr, wi, oneByOneFailed,
           StepMethod::kOneByOne);
      auto sideBySide = std::make_unique<EntryPool>(*input);
      bool sideBySideFailed = true;
      HQR2(*sideBySide, a, n, low, igh, z, wr, wi, sideBySideFailed,
           StepMethod::kSideBySide);
      EXPECT_EQ(sideBySideFailed, oneByOneFailed);
      ExpectSamePools(*sideBySide, *oneByOne);
    }
  }
}

}  // namespace
}  // namespace quelmar
