// Sums of products rounded once per term: the column-by-column kernel must
// give, bit for bit, what forming each entry alone gives, including the
// steps where a first rounding to double makes a tie, and operands so
// small that singles are coarser than the products. Every method is run:
// the fused multiply-add, the double sums with their exact fallback, and
// the exact path alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "base/bit_cast.hpp"
#include "linalg/product_sums.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

std::uint32_t Bits(Real x) { return quelmar::BitCast<std::uint32_t>(x); }

constexpr ProductMethod kMethods[] = {ProductMethod::kFused, ProductMethod::kWide,
                                      ProductMethod::kExact};
const char* Name(ProductMethod method) {
  switch (method) {
    case ProductMethod::kFused: return "fused";
    case ProductMethod::kWide: return "wide";
    case ProductMethod::kExact: return "exact";
  }
  return "?";
}

// Entry by entry, each sum formed alone from l = 1: the definition.
std::vector<Real> OneByOne(const std::vector<Real>& a, const std::vector<Real>& b,
                           int m, int p, int q) {
  std::vector<Real> c(static_cast<std::size_t>(m) * q);
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < q; ++j) {
      Real sum = 0.0f;
      for (int l = 0; l < p; ++l) {
        sum = RoundedSum(static_cast<double>(b[l + j * p]) * a[i + l * m], sum);
      }
      c[i + j * m] = sum;
    }
  }
  return c;
}

// A (m x p) at position 1, B (p x q) after it, the result after that.
std::vector<Real> InPool(const std::vector<Real>& a, const std::vector<Real>& b,
                         int m, int p, int q, ProductMethod method,
                         VectorWidth width = ProgramVectorWidth()) {
  EntryPool pool;
  const int at = 1;
  const int bt = at + m * p;
  const int ct = bt + p * q;
  for (int k = 0; k < m * p; ++k) pool[at + k] = a[k];
  for (int k = 0; k < p * q; ++k) pool[bt + k] = b[k];
  for (int k = 0; k < m * q; ++k) pool[ct + k] = 12345.0f;  // overwritten
  MultiplyBlocks(pool, at, m, m, p, bt, p, q, ct, method, width);
  return std::vector<Real>(&pool[ct], &pool[ct] + m * q);
}

void ExpectSameBits(const std::vector<Real>& a, const std::vector<Real>& b,
                    std::vector<Real> expected, int m, int p, int q) {
  for (ProductMethod method : kMethods) {
    // The fused sums at every vector width the processor runs.
    for (VectorWidth width : {VectorWidth::k512, VectorWidth::k256, VectorWidth::k128}) {
      if (method == ProductMethod::kFused ? !RunsVectorWidth(width)
                                          : width != VectorWidth::k512) {
        continue;
      }
      const std::vector<Real> got = InPool(a, b, m, p, q, method, width);
      ASSERT_EQ(got.size(), expected.size());
      for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(Bits(got[k]), Bits(expected[k]))
            << Name(method) << " at width " << VectorWidthName(width) << ": entry " << k
            << " of " << m << "x" << p << " times " << p << "x" << q << ": " << got[k]
            << " instead of " << expected[k];
      }
    }
  }
}

TEST(ProductSumsTest, TieMadeByTheDoubleRoundingIsBrokenTheExactWay) {
  // Row (2, 1 + 2^-23) times column (2^23 + 1, 1 - 2^-23): the exact sum
  // 2^24 + 3 - 2^-46 rounds to the double 2^24 + 3, halfway between the
  // singles 2^24 + 2 and 2^24 + 4; the exact sum lies below it, so the
  // single is 2^24 + 2 (converting the double would give 2^24 + 4). Eight
  // and five rows, so that whole registers and single rows both meet it.
  const Real up = 1.0f + std::ldexp(1.0f, -23);
  const Real down = 1.0f - std::ldexp(1.0f, -23);
  for (int m : {8, 5, 1}) {
    std::vector<Real> a(static_cast<std::size_t>(m) * 2);
    for (int i = 0; i < m; ++i) {
      a[i] = 2.0f;
      a[i + m] = up;
    }
    const std::vector<Real> b = {8388609.0f, down, 8388609.0f, down};
    const std::vector<Real> expected(static_cast<std::size_t>(m) * 2, 16777218.0f);
    ExpectSameBits(a, b, expected, m, 2, 2);
    EXPECT_EQ(OneByOne(a, b, m, 2, 2), expected);
  }
}

TEST(ProductSumsTest, TieBelowTheSmallestNormalIsBrokenTheExactWay) {
  // s = 2^-130 + 2^-149 (a subnormal single) plus the product
  // 2^-75 (1 + 2^-20) * 2^-75 (1 - 2^-20) = 2^-150 - 2^-190: the double
  // s + 2^-150 lies halfway between s and the next subnormal, the exact sum
  // below it, so the sum stays s (converting the double would round up).
  const Real s0 = std::ldexp(1.0f, -130) + std::ldexp(1.0f, -149);
  const Real a1 = std::ldexp(1.0f + std::ldexp(1.0f, -20), -75);
  const Real b1 = std::ldexp(1.0f - std::ldexp(1.0f, -20), -75);
  for (int m : {8, 1}) {
    std::vector<Real> a(static_cast<std::size_t>(m) * 2);
    for (int i = 0; i < m; ++i) {
      a[i] = 1.0f;
      a[i + m] = a1;
    }
    const std::vector<Real> b = {s0, b1};
    ExpectSameBits(a, b, std::vector<Real>(m, s0), m, 2, 1);
  }
}

TEST(ProductSumsTest, EveryShapeAndKindOfOperandAgreesBitForBit) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::uniform_int_distribution<int> small(-3, 3);
  struct Kind {
    const char* name;
    int scale;  // binary exponent of the entries
    bool integers;
    bool integersTimesUniform;  // A small integers, B ordinary entries
  };
  // Ordinary entries; small integers (exact sums, zeros, ties); small
  // integers times ordinary entries (exact sums that often lie halfway
  // between two singles); entries near 2^-70, whose products lie below the
  // smallest normal single; and entries near 2^60, whose sums overflow.
  const Kind kinds[] = {{"uniform", 0, false, false},
                        {"integers", 0, true, false},
                        {"integers times uniform", 0, false, true},
                        {"tiny", -70, false, false},
                        {"huge", 60, false, false}};
  for (const Kind& kind : kinds) {
    for (int m : {1, 3, 4, 7, 8, 9, 12, 16, 17, 20, 24, 31, 32, 33, 36, 47, 48, 49, 50}) {
      for (int p : {1, 2, 5, 8}) {
        for (int q : {1, 2, 3, 4, 5, 7}) {
          auto entry = [&](bool integer) {
            const float v = integer ? static_cast<float>(small(random)) : uniform(random);
            return std::ldexp(v, kind.scale);
          };
          std::vector<Real> a(static_cast<std::size_t>(m) * p);
          std::vector<Real> b(static_cast<std::size_t>(p) * q);
          for (Real& x : a) x = entry(kind.integers || kind.integersTimesUniform);
          for (Real& x : b) x = entry(kind.integers);
          SCOPED_TRACE(kind.name);
          ExpectSameBits(a, b, OneByOne(a, b, m, p, q), m, p, q);
        }
      }
    }
  }
}

TEST(ProductSumsTest, NonFiniteOperandsGiveNonFiniteSums) {
  const Real inf = std::numeric_limits<Real>::infinity();
  const std::vector<Real> a = {1.0f, 2.0f, 3.0f, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  const std::vector<Real> b = {inf, 1.0f};
  const std::vector<Real> c = {inf, -inf};
  for (ProductMethod method : kMethods) {
    SCOPED_TRACE(Name(method));
    for (Real x : InPool(a, b, 4, 2, 1, method)) EXPECT_EQ(x, inf);
    for (Real x : InPool(a, c, 4, 2, 1, method)) EXPECT_TRUE(std::isnan(x));
  }
}

}  // namespace
}  // namespace quelmar
