// The level-1 vector kernels: empty vectors, ties, strict left-to-right
// single-precision sums, the zero multiplier of SAXPY, copies that move
// bits, and the scaling of SNRM2 at both ends of the float range.
#include "linalg/blas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "base/bit_cast.hpp"

namespace quelmar {
namespace {

constexpr Real kInf = std::numeric_limits<Real>::infinity();
constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

std::uint32_t Bits(Real r) { return quelmar::BitCast<std::uint32_t>(r); }

class BlasTest : public ::testing::Test {
 protected:
  EntryPool pool;

  BlasTest() {
    // A recognisable value everywhere, so stray writes show.
    for (int p = 1; p <= kPoolSize; ++p) pool[p] = -1000.0f - p;
  }

  void Put(int start, std::initializer_list<Real> values) {
    int p = start;
    for (Real v : values) pool[p++] = v;
  }

  std::vector<std::uint32_t> Snapshot() const {
    std::vector<std::uint32_t> bits;
    for (int p = 1; p <= kPoolSize; ++p) bits.push_back(Bits(pool[p]));
    return bits;
  }
};

TEST_F(BlasTest, EmptyVectorsGiveZeroAndChangeNothing) {
  Put(10, {3, -5, 5});
  Put(20, {1, 2, 3});
  const auto before = Snapshot();
  for (int n : {0, -1, -32768}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ISAMAX(pool, n, 10), 0);
    EXPECT_EQ(SASUM(pool, n, 10), 0.0f);
    EXPECT_EQ(SDOT(pool, n, 10, 20), 0.0f);
    EXPECT_EQ(SNRM2(pool, n, 10), 0.0f);
    SAXPY(pool, n, 2.0f, 10, 20);
    SCOPY(pool, n, 10, 20);
    SSWAP(pool, n, 10, 20);
    SSCAL(pool, n, 2.0f, 10);
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(BlasTest, IsamaxTakesTheFirstOfEqualMagnitudes) {
  struct Case {
    std::vector<Real> x;
    Int16 expected;
  };
  const Case cases[] = {
      {{3, -5, 5}, 2},   {{-7}, 1},         {{1, 2, 3}, 3},
      {{4, -4, 4}, 1},   {{0, 0, 0}, 1},    {{0, -0.5f, 0.25f}, 2},
      {{1, kInf, -kInf}, 2},
  };
  for (const Case& c : cases) {
    for (std::size_t k = 0; k < c.x.size(); ++k) pool[100 + k] = c.x[k];
    EXPECT_EQ(ISAMAX(pool, static_cast<int>(c.x.size()), 100), c.expected)
        << "first element " << c.x[0];
  }
  // The index is relative to the vector, not to the pool.
  Put(500, {9, 1, -2, 8});
  EXPECT_EQ(ISAMAX(pool, 3, 501), 3);  // (1, -2, 8)
}

// Each sum is rounded to float after every term, from the first element
// on: a double accumulator, a reversed or a pairwise sum gives another
// result for these vectors.
TEST_F(BlasTest, SumsRunForwardInSinglePrecision) {
  Put(1, {1e8f, -4, 4});
  EXPECT_EQ(SASUM(pool, 3, 1), 1e8f);  // 1e8 + 4 rounds back to 1e8

  Put(10, {1, 1e8f, -1e8f});
  Put(20, {1, 1, 1});
  EXPECT_EQ(SDOT(pool, 3, 10, 20), 0.0f);
  Put(30, {1e8f, 4, 4});
  EXPECT_EQ(SDOT(pool, 3, 30, 20), 1e8f);

  Put(40, {1, -2, 3});
  Put(50, {4, 5, -6});
  EXPECT_EQ(SDOT(pool, 3, 40, 50), -24.0f);
  EXPECT_EQ(SASUM(pool, 3, 40), 6.0f);
}

TEST_F(BlasTest, SaxpyAddsAMultipleAndSkipsAZeroMultiplier) {
  Put(1, {1, 1, 2});
  Put(10, {1, 2, 3});
  SAXPY(pool, 3, 2.0f, 1, 10);
  EXPECT_EQ(pool[10], 3.0f);
  EXPECT_EQ(pool[11], 4.0f);
  EXPECT_EQ(pool[12], 7.0f);
  EXPECT_EQ(pool[13], -1013.0f);  // beyond n: untouched

  // 0 * inf would be NaN; with a = 0 nothing at all is computed.
  Put(20, {kNaN, kInf, -kInf});
  Put(30, {-0.0f, 5, 6});
  const auto before = Snapshot();
  SAXPY(pool, 3, 0.0f, 20, 30);
  SAXPY(pool, 3, -0.0f, 20, 30);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(BlasTest, CopyAndSwapMoveTheBitsUnchanged) {
  const Real payload = quelmar::BitCast<Real>(0x7fc01234u);
  Put(1, {-0.0f, payload, 7});
  Put(10, {1, 2, 3});

  SCOPY(pool, 3, 1, 1);  // onto itself
  EXPECT_EQ(Bits(pool[1]), Bits(-0.0f));
  EXPECT_EQ(Bits(pool[2]), 0x7fc01234u);
  EXPECT_EQ(pool[3], 7.0f);

  SSWAP(pool, 3, 1, 10);
  EXPECT_EQ(pool[1], 1.0f);
  EXPECT_EQ(pool[3], 3.0f);
  EXPECT_EQ(Bits(pool[10]), Bits(-0.0f));
  EXPECT_EQ(Bits(pool[11]), 0x7fc01234u);
  EXPECT_EQ(pool[12], 7.0f);

  SCOPY(pool, 3, 10, 20);
  EXPECT_EQ(Bits(pool[20]), Bits(-0.0f));
  EXPECT_EQ(Bits(pool[21]), 0x7fc01234u);
  EXPECT_EQ(pool[22], 7.0f);
  EXPECT_EQ(pool[23], -1023.0f);
}

TEST_F(BlasTest, CopyRunsInAscendingOrder) {
  // Onto the overlapping vector one position up, an ascending copy carries
  // the first element all the way.
  Put(1, {5, 6, 7, 8});
  SCOPY(pool, 3, 1, 2);
  EXPECT_EQ(pool[1], 5.0f);
  EXPECT_EQ(pool[2], 5.0f);
  EXPECT_EQ(pool[3], 5.0f);
  EXPECT_EQ(pool[4], 5.0f);
}

TEST_F(BlasTest, SscalHasNoSpecialCaseForZero) {
  Put(1, {2, -3, kInf});
  SSCAL(pool, 2, -0.5f, 1);
  EXPECT_EQ(pool[1], -1.0f);
  EXPECT_EQ(pool[2], 1.5f);
  EXPECT_EQ(pool[3], kInf);
  SSCAL(pool, 3, 0.0f, 1);
  EXPECT_EQ(Bits(pool[1]), Bits(-0.0f));
  EXPECT_EQ(pool[2], 0.0f);
  EXPECT_TRUE(std::isnan(pool[3]));
}

TEST_F(BlasTest, Snrm2ScalesAgainstOverflowAndUnderflow) {
  struct Case {
    const char* what;
    std::vector<Real> x;
    double expected;
  };
  const Case cases[] = {
      {"3 4", {3, 4}, 5.0},
      {"leading zeros", {0, 0, 3, 4}, 5.0},
      {"zeros inside", {3, 0, 0, -4, 0}, 5.0},
      {"one negative", {-7}, 7.0},
      {"general", {1, -2, 3, -4, 5}, std::sqrt(55.0)},
      {"tiny pair", {1e-20f, 1e-20f}, std::sqrt(2.0) * 1e-20},
      {"tiny growing", {1e-20f, 2e-20f}, std::sqrt(5.0) * 1e-20},
      {"tiny then mid", {1e-20f, 3, 4}, 5.0},
      {"huge pair", {1e30f, 1e30f}, std::sqrt(2.0) * 1e30},
      {"huge growing", {1e30f, 3e30f}, std::sqrt(10.0) * 1e30},
      {"mid then huge", {3, 4, 1e25f}, 1e25},
      {"huge then mid", {1e30f, 1}, 1e30},
      {"tiny then huge", {1e-20f, 1e30f}, 1e30},
      {"near the largest float", {2.0e38f, 1.0e38f}, std::sqrt(5.0) * 1.0e38},
      {"subnormal", {1e-40f, 1e-40f, 1e-40f, 1e-40f}, 2e-40},
  };
  for (const Case& c : cases) {
    for (std::size_t k = 0; k < c.x.size(); ++k) pool[200 + k] = c.x[k];
    const Real norm = SNRM2(pool, static_cast<int>(c.x.size()), 200);
    // Subnormal inputs carry fewer significant bits.
    const double tolerance = c.x[0] < 1e-38f ? 1e-4 : 4e-7;
    EXPECT_NEAR(norm / c.expected, 1.0, tolerance) << c.what;
  }
}

// The upper threshold is 1e19 / n: entries above it are scaled, so n of
// them just below 1e19, whose squares would overflow an unscaled sum, give
// a finite norm, whatever comes before them.
TEST_F(BlasTest, Snrm2UpperThresholdIsDividedByN) {
  struct Case {
    const char* what;
    std::vector<Real> x;
    double expected;
  };
  const double big = 9e18f;
  const Case cases[] = {
      {"five just below 1e19", {9e18f, 9e18f, 9e18f, 9e18f, 9e18f},
       std::sqrt(5.0) * big},
      {"mid then five", {3, 9e18f, 9e18f, 9e18f, 9e18f, 9e18f},
       std::sqrt(5.0) * big},
      {"tiny then five", {1e-20f, 9e18f, 9e18f, 9e18f, 9e18f, 9e18f},
       std::sqrt(5.0) * big},
      {"above 1e19", {2e19f, 2e19f, 2e19f, 2e19f}, 4e19},
      // Scaled now, squared unscaled before: the same norm within rounding.
      {"above 1e19 / n, squares that fit", {3e18f, -3e18f, 3e18f, 3e18f},
       2.0 * static_cast<double>(3e18f)},
      {"mid then above 1e19 / n", {1, 2, 2e18f, 2e18f, 2e18f, 2e18f, 2e18f, 2e18f},
       std::sqrt(6.0) * static_cast<double>(2e18f)},
  };
  for (const Case& c : cases) {
    for (std::size_t k = 0; k < c.x.size(); ++k) pool[200 + k] = c.x[k];
    const Real norm = SNRM2(pool, static_cast<int>(c.x.size()), 200);
    EXPECT_NEAR(norm / c.expected, 1.0, 4e-7) << c.what;
  }
  // Below the lower threshold the scale is the largest magnitude so far.
  Put(20, {1e-16f, 4e-16f, 8e-16f});
  EXPECT_NEAR(SNRM2(pool, 3, 20) / 9e-16, 1.0, 4e-7);
}

TEST_F(BlasTest, Snrm2OfZerosIsZero) {
  Put(1, {0, -0.0f, 0});
  EXPECT_EQ(SNRM2(pool, 3, 1), 0.0f);
  EXPECT_EQ(SNRM2(pool, 1, 1), 0.0f);
  // A column tail that starts with zeros counts from its first non-zero.
  Put(10, {9, 0, 0, 5, 12});
  EXPECT_EQ(SNRM2(pool, 4, 11), 13.0f);
}

TEST_F(BlasTest, NonFiniteEntriesGiveNonFiniteResultsWithoutTrapping) {
  Put(1, {1, kNaN, 3});
  EXPECT_TRUE(std::isnan(SNRM2(pool, 3, 1)));
  EXPECT_TRUE(std::isnan(SASUM(pool, 3, 1)));
  EXPECT_EQ(ISAMAX(pool, 3, 1), 3);
  Put(10, {kNaN, 2});
  EXPECT_EQ(ISAMAX(pool, 2, 10), 1);
  Put(20, {2, kInf});
  EXPECT_FALSE(std::isfinite(SNRM2(pool, 2, 20)));
}

}  // namespace
}  // namespace quelmar
