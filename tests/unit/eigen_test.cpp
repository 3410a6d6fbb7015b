// The eigenvalue path: BALANC, ELMHES, ELTRAN, HQR2 and BALBAK on their
// own and chained, the shared computation with its work areas below the
// argument copy, and the commands Diagonalize and Dominant against the
// worked reference cases. Numerics are checked by identities (A v = lambda
// v, A Z = Z H) and exactly where the algorithm fixes the bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/bit_cast.hpp"
#include "base/modules.hpp"
#include "eigen/eigen_commands.hpp"
#include "eigen/eispack.hpp"
#include "linalg/fortran_intrinsics.hpp"
#include "support/typed_session.hpp"
#include "unit/eispack_support.hpp"
#include "unit/reference_json.hpp"

namespace quelmar {
namespace {

using namespace eispack_test;
using reference::Json;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Int16 Pos(int p) { return static_cast<Int16>(p); }

std::uint32_t Bits(float x) { return quelmar::BitCast<std::uint32_t>(x); }

// The same seed gives the same matrix again within one build, which the tests rely on when they
// compute a reference for it. The distributions are not fixed by the standard, so another library
// may produce other entries; no test may depend on particular values.
Matrix RandomMatrix(int n, unsigned seed, bool integers) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> small(-9, 9);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  Matrix m{n, std::vector<float>(n * n)};
  for (float& v : m.a) v = integers ? static_cast<float>(small(gen)) : normal(gen);
  return m;
}

// SIGN as HQR2 and the LINPACK routines call it: zeros of either sign and
// NaNs count as positive (SGECO can hand it a finite a with a NaN b).
TEST(FortranSign, TakesTheSignOfBWithZerosAndNanPositive) {
  struct Case {
    float a, b, expected;
  };
  // The result is the magnitude of a with the sign of b, so a = -2 with b = 3 gives 2. The NaN
  // rows hold for a NaN of either sign bit, so the sign cannot simply be copied from b.
  for (const Case c : {Case{2, 1, 2}, Case{-2, 3, 2}, Case{2, -1, -2},
                       Case{-2, -kInf, -2}, Case{-2, 0.0f, 2}, Case{2, -0.0f, 2},
                       Case{0.0f, -1, -0.0f}, Case{-0.0f, 1, 0.0f},
                       Case{-2, kNaN, 2}, Case{-2, -kNaN, 2}}) {
    // The results 0.0 and -0.0 compare equal as floats; only their bits show that the sign was
    // applied to a zero.
    EXPECT_EQ(Bits(SIGN(c.a, c.b)), Bits(c.expected)) << c.a << ", " << c.b;
  }
}

// ---------------------------------------------------------------------
// The routines around HQR2, one at a time.

struct Balanced {
  Matrix a;
  // Rows and columns low to igh form the block that is still to be reduced; those outside it were
  // isolated by exchanges.
  Int16 low = 0;
  Int16 igh = 0;
  // Holds two kinds of number: within low to igh the scaling factor of the row, outside it the
  // index of the row it was exchanged with.
  std::vector<float> scale;
  bool outsideUntouched = false;
};

// Runs BALANC alone on a pool full of sentinels, so that a stray write shows up, and copies the
// results out because the pool dies with this call.
Balanced Balance(const Matrix& m) {
  const int n = m.n;
  const EigenLayout layout = TopLayout(n);
  auto pool = SentinelPool();
  LoadMatrix(*pool, layout.b, m);
  Balanced out;
  BALANC(*pool, layout.b, n, out.low, out.igh, layout.scale);
  out.a = Matrix{n, std::vector<float>(n * n)};
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      out.a(i, j) = (*pool)[ElementPosition(layout.b, i, j, n)];
  out.scale = ReadVector(*pool, layout.scale, n);
  out.outsideUntouched = true;
  for (int p = 1; p <= kPoolSize; ++p) {
    // The scale vector and the matrix fill the stretch from layout.scale to layout.last(), and
    // only there may BALANC write. All other positions of the pool must still hold the sentinel.
    if (p >= layout.scale && p <= layout.last()) continue;
    if (!IsSentinel((*pool)[p])) out.outsideUntouched = false;
  }
  return out;
}

void ExpectSameBits(const Matrix& actual, const Matrix& expected) {
  // A failed ASSERT leaves only this function, so the calling test carries on; here it keeps the
  // loops from indexing a matrix of the wrong order.
  ASSERT_EQ(actual.n, expected.n);
  for (int i = 1; i <= actual.n; ++i)
    for (int j = 1; j <= actual.n; ++j)
      EXPECT_EQ(Bits(actual(i, j)), Bits(expected(i, j)))
          << "element (" << i << ", " << j << "): " << actual(i, j)
          << " instead of " << expected(i, j);
}

TEST(Balanc, LeavesAnUpperTriangularMatrixAlone) {
  const Matrix m = MakeMatrix(3, {1, 2, 3, 0, 4, 5, 0, 0, 6});
  const Balanced b = Balance(m);
  // Row 3 has nothing off its diagonal, then row 2 has nothing once row 3 is set aside, and so on
  // up to row 1. No block is left, which is expressed by low = igh = 1.
  EXPECT_EQ(b.low, 1);
  EXPECT_EQ(b.igh, 1);
  ExpectSameBits(b.a, m);
  // Every row was isolated, each exchanged with itself.
  EXPECT_EQ(b.scale, (std::vector<float>{1, 2, 3}));
  EXPECT_TRUE(b.outsideUntouched);

  // ELMHES and ELTRAN have nothing to do but set Z to the identity.
  const EigenLayout layout = TopLayout(3);
  auto pool = SentinelPool();
  LoadMatrix(*pool, layout.b, m);
  // Starts as zeros and is handed from ELMHES to ELTRAN, which reads from it the interchanges it
  // has to repeat in Z.
  std::array<Int16, kEigenMaxOrder> perm{};
  ELMHES(*pool, layout.b, 3, 1, 1, perm);
  ELTRAN(*pool, layout.b, 3, 1, 1, perm, layout.z);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ((*pool)[ElementPosition(layout.b, i, j, 3)], m(i, j));
      EXPECT_EQ((*pool)[ElementPosition(layout.z, i, j, 3)], i == j ? 1.0f : 0.0f);
    }
}

TEST(Balanc, PushesTheZeroRowDown) {
  const Balanced b = Balance(MakeMatrix(3, {0, 0, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(b.low, 1);
  EXPECT_EQ(b.igh, 2);
  // Row 1 changes places with row 3 and column 1 with column 3, so the rows 4 5 6 and 1 2 3 also
  // come out reversed. Exchanging both rows and columns is what keeps the eigenvalues.
  ExpectSameBits(b.a, MakeMatrix(3, {6, 5, 4, 3, 2, 1, 0, 0, 0}));
  EXPECT_EQ(b.scale[2], 1.0f);
  // The remaining 2 x 2 block is already balanced.
  EXPECT_EQ(b.scale[0], 1.0f);
  EXPECT_EQ(b.scale[1], 1.0f);
}

TEST(Balanc, PushesAZeroColumnLeft) {
  // Column 2 has no entry off the diagonal: it moves to the front.
  const Balanced b = Balance(MakeMatrix(3, {1, 0, 2, 3, 7, 4, 3, 0, 6}));
  EXPECT_EQ(b.low, 2);
  EXPECT_EQ(b.igh, 3);
  // The 2 is an index: position 1 was exchanged with position 2. The two ones are factors of the
  // block in rows 2 and 3, which needed no scaling.
  EXPECT_EQ(b.scale, (std::vector<float>{2, 1, 1}));
  ExpectSameBits(b.a, MakeMatrix(3, {7, 3, 4, 0, 1, 2, 0, 3, 6}));
}

TEST(Balanc, ScalesByPowersOfTwo) {
  const Balanced b = Balance(MakeMatrix(2, {1, 100, 0.01f, 1}));
  EXPECT_EQ(b.low, 1);
  EXPECT_EQ(b.igh, 2);
  // Row 1 is divided by 128 and column 1 multiplied by it: 100 / 128 = 0.78125 and 0.01 * 128 =
  // 1.28, two entries of similar size. A power of two changes only the exponent here, so the
  // results can be compared exactly.
  EXPECT_EQ(b.scale, (std::vector<float>{128, 1}));
  EXPECT_EQ(b.a(1, 2), 0.78125f);
  EXPECT_EQ(b.a(2, 1), 0.01f * 128.0f);
  EXPECT_EQ(b.a(2, 1), 1.28f);
  EXPECT_EQ(b.a(1, 1), 1.0f);
  EXPECT_EQ(b.a(2, 2), 1.0f);

  // The eigenvalues 0 and 2 are not changed by it.
  const EigenRun run = RunEigenChain(MakeMatrix(2, {1, 100, 0.01f, 1}));
  ASSERT_FALSE(run.failed);
  std::vector<float> wr = run.wr;
  // The trace is 2 and the determinant 1 - 100 * 0.01 = 0, hence the eigenvalues 0 and 2. They are
  // sorted because the order in which they are found is not being tested.
  std::sort(wr.begin(), wr.end());
  EXPECT_NEAR(wr[0], 0.0f, 1e-6);
  EXPECT_NEAR(wr[1], 2.0f, 1e-6);
  EXPECT_EQ(run.wi, (std::vector<float>{0, 0}));
}

TEST(Balanc, RescalesOnlyWhenTheNormsDropBelowNinetyFivePercent) {
  // Column sum c = 1 and row sum r of row 1: for 2 < r the factor 2 is
  // chosen, and the sum 2c + r / 2 replaces c + r. With r = 2.5 it drops
  // from 3.5 to 3.25, below 0.95 * 3.5: rescaled. With r = 2.2 it drops
  // from 3.2 to 3.1 only, not below 3.04: left alone.
  const Balanced scaled = Balance(MakeMatrix(2, {0, 2.5f, 1, 0}));
  EXPECT_EQ(scaled.scale, (std::vector<float>{2, 1}));
  // The factor 2 divides row 1 and multiplies column 1, so 2.5 becomes 1.25 and the 1 below the
  // diagonal becomes 2.
  EXPECT_EQ(scaled.a(1, 2), 1.25f);
  EXPECT_EQ(scaled.a(2, 1), 2.0f);
  const Balanced kept = Balance(MakeMatrix(2, {0, 2.2f, 1, 0}));
  EXPECT_EQ(kept.scale[0], 1.0f);
  EXPECT_EQ(kept.scale[1], 1.0f);
}

TEST(Elmhes, TakesTheFirstPivotOfLargestMagnitude) {
  struct Case {
    float a21, a31;
    Int16 expected;
  };
  // The candidates are the entries of column 1 in rows 2 and 3. With 2 and -2 the magnitudes tie
  // and row 2 stays; 3 beats 2; with two zeros there is nothing to eliminate and row 2 is recorded
  // as its own partner.
  for (const Case c : {Case{2, -2, 2}, Case{2, 3, 3}, Case{0, 0, 2}, Case{-1, 0, 2}}) {
    const Matrix m = MakeMatrix(3, {1, 2, 3, c.a21, 5, 6, c.a31, 8, 9});
    const EigenLayout layout = TopLayout(3);
    auto pool = SentinelPool();
    LoadMatrix(*pool, layout.b, m);
    std::array<Int16, kEigenMaxOrder> perm{};
    ELMHES(*pool, layout.b, 3, 1, 3, perm);
    // perm counts from 0, so perm[1] belongs to row 2, the only row of an order 3 matrix for which
    // a pivot is sought.
    EXPECT_EQ(perm[1], c.expected) << c.a21 << ", " << c.a31;
    // Hessenberg form: the multiplier below the subdiagonal is at most 1.
    EXPECT_LE(std::fabs((*pool)[ElementPosition(layout.b, 3, 1, 3)]), 1.0f);
  }
}

// A0 Z = Z H, H the upper Hessenberg part that ELMHES leaves, Z from
// ELTRAN: the reduction is a similarity and ELTRAN accumulates it.
TEST(Elmhes, AndEltranFormASimilarity) {
  // Order 2 is the edge case: nothing lies below the subdiagonal, so there is nothing to reduce.
  for (int n : {2, 3, 6, 10}) {
    const Matrix a0 = RandomMatrix(n, 100 + n, false);
    const EigenLayout layout = TopLayout(n);
    auto pool = SentinelPool();
    LoadMatrix(*pool, layout.b, a0);
    std::array<Int16, kEigenMaxOrder> perm{};
    ELMHES(*pool, layout.b, n, 1, Pos(n), perm);
    ELTRAN(*pool, layout.b, n, 1, Pos(n), perm, layout.z);
    // ELMHES keeps its multipliers in the places it has eliminated. They are not part of H, so
    // everything below the subdiagonal is read as zero here.
    auto H = [&](int i, int j) -> double {
      return i > j + 1 ? 0.0 : (*pool)[ElementPosition(layout.b, i, j, n)];
    };
    auto Z = [&](int i, int j) -> double {
      return (*pool)[ElementPosition(layout.z, i, j, n)];
    };
    double worst = 0.0;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        // The products are summed in double, so the difference measured is the rounding of the two
        // routines and hardly that of this check.
        double az = 0.0, zh = 0.0;
        for (int k = 1; k <= n; ++k) {
          az += a0(i, k) * Z(k, j);
          zh += Z(i, k) * H(k, j);
        }
        worst = std::max(worst, std::fabs(az - zh));
      }
    }
    // The allowance grows with the order and with the size of the entries, since rounding errors
    // do too.
    EXPECT_LT(worst, 1e-5 * n * FrobeniusNorm(a0)) << "n = " << n;
    // These are the stored multipliers. Each was divided by the largest candidate of its column,
    // so none may exceed 1 in magnitude.
    for (int j = 1; j <= n; ++j)
      for (int i = j + 2; i <= n; ++i)
        EXPECT_LE(std::fabs((*pool)[ElementPosition(layout.b, i, j, n)]), 1.0f);
  }
}

TEST(Balbak, ScalesThenUndoesTheExchangesInOrder) {
  // low = 2, igh = 3: rows 2 and 3 are scaled by 4 and 0.5; then row 1 is
  // exchanged with row 3 and row 4 with row 2, in that order.
  const int n = 4;
  const EigenLayout layout = TopLayout(n);
  auto pool = SentinelPool();
  const std::vector<float> scale{3, 4, 0.5f, 2};
  for (int i = 0; i < n; ++i) (*pool)[layout.scale + i] = scale[i];
  auto Z = [&](int i, int j) -> float& {
    return (*pool)[ElementPosition(layout.z, i, j, n)];
  };
  // The value 10 i + j names its own row and column, so a misplaced entry can be traced: 32 came
  // from row 3, column 2.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) Z(i, j) = static_cast<float>(10 * i + j);
  BALBAK(*pool, n, 2, 3, layout.scale, layout.z);
  for (int j = 1; j <= n; ++j) {
    // The factors belong to the rows before the exchange. Original row 3 therefore arrives in row
    // 1 halved, and original row 1 arrives in row 3 unscaled; exchanging first would have scaled
    // the wrong rows.
    const float row1 = static_cast<float>(10 + j);
    const float row2 = 4.0f * static_cast<float>(20 + j);
    const float row3 = 0.5f * static_cast<float>(30 + j);
    const float row4 = static_cast<float>(40 + j);
    EXPECT_EQ(Z(1, j), row3);
    EXPECT_EQ(Z(2, j), row4);
    EXPECT_EQ(Z(3, j), row1);
    EXPECT_EQ(Z(4, j), row2);
  }
}

// ---------------------------------------------------------------------
// The whole chain.

void ExpectIdentity(const EigenRun& run) {
  for (int i = 1; i <= run.n; ++i)
    for (int j = 1; j <= run.n; ++j)
      EXPECT_EQ(run.Z(i, j), i == j ? 1.0f : 0.0f) << i << ", " << j;
}

TEST(EigenChain, ZeroMatrixHasZeroEigenvaluesAndUnitVectors) {
  for (int n : {1, 2, 5}) {
    const EigenRun run = RunEigenChain(Matrix{n, std::vector<float>(n * n, 0.0f)});
    ASSERT_FALSE(run.failed);
    EXPECT_EQ(run.wr, std::vector<float>(n, 0.0f));
    EXPECT_EQ(run.wi, std::vector<float>(n, 0.0f));
    ExpectIdentity(run);
    EXPECT_TRUE(run.outsideUntouched);
  }
}

TEST(EigenChain, DiagonalMatrixGivesItsEntriesInPlace) {
  const EigenRun run = RunEigenChain(MakeMatrix(4, {5, 0, 0, 0, 0, -1, 0, 0,
                                                    0, 0, 3, 0, 0, 0, 0, 0.5f}));
  ASSERT_FALSE(run.failed);
  EXPECT_EQ(run.low, 1);
  EXPECT_EQ(run.igh, 1);
  // The values come out unsorted, in the order of the diagonal, because each row was isolated
  // where it stood.
  EXPECT_EQ(run.wr, (std::vector<float>{5, -1, 3, 0.5f}));
  EXPECT_EQ(run.wi, std::vector<float>(4, 0.0f));
  ExpectIdentity(run);
}

TEST(EigenChain, RotationGivesThePositiveImaginaryPartFirst) {
  const Matrix m = MakeMatrix(2, {0, -1, 1, 0});
  const EigenRun run = RunEigenChain(m);
  ASSERT_FALSE(run.failed);
  EXPECT_EQ(run.wr, (std::vector<float>{0, 0}));
  // The order within a pair matters to the code that follows: normalisation treats a positive
  // imaginary part as the start of a two-column group and skips the negative one as already done.
  EXPECT_EQ(run.wi, (std::vector<float>{1, -1}));
  EXPECT_LT(EigenpairResidual(m, run, 1), 1e-6);
  EXPECT_LT(EigenpairResidual(m, run, 2), 1e-6);
}

TEST(EigenChain, OneByOne) {
  const EigenRun run = RunEigenChain(MakeMatrix(1, {-7.5f}));
  ASSERT_FALSE(run.failed);
  EXPECT_EQ(run.low, 1);
  EXPECT_EQ(run.igh, 1);
  EXPECT_EQ(run.scale, (std::vector<float>{1}));
  EXPECT_EQ(run.wr, (std::vector<float>{-7.5f}));
  EXPECT_EQ(run.wi, (std::vector<float>{0}));
  EXPECT_EQ(run.z, (std::vector<float>{1}));
}

TEST(EigenChain, EigenpairsSatisfyTheirEquation) {
  struct Case {
    const char* what;
    Matrix m;
  };
  std::vector<Case> cases = {
      {"integers 5", RandomMatrix(5, 1, true)},
      {"integers 9", RandomMatrix(9, 2, true)},
      {"normal 8", RandomMatrix(8, 3, false)},
      {"normal 20", RandomMatrix(20, 4, false)},
      // The cyclic shift: orthogonal, so the standard shifts stall and the
      // exceptional shifts must break the cycle.
      {"cyclic", MakeMatrix(4, {0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0})},
      {"isolated at both ends",
       MakeMatrix(4, {2, 0, 0, 0, 1, 3, 4, 0, 5, 6, 7, 0, 8, 9, 1, 4})},
      {"widely scaled",
       MakeMatrix(5, {6, 0.02f, 900, 0.8f, 40, 800, 3, 80000, 20, 8000, 0.09f,
                      0.0002f, 8, 0.003f, 0.1f, 80, 0.6f, 7000, 4, 900, 0.4f,
                      0.001f, 40, 0.01f, 7})},
      {"two complex pairs",
       MakeMatrix(4, {1, -2, 0.5f, 0, 2, 1, 0, 0.25f, 0, 0.1f, -1, -3, 0.3f, 0, 3, -1})},
      {"Jordan block", MakeMatrix(3, {2, 1, 0, 0, 2, 1, 0, 0, 2})},
      {"companion of x^3 - 1", MakeMatrix(3, {0, 0, 1, 1, 0, 0, 0, 1, 0})},
      // A complex pair above a real eigenvalue equal to the last diagonal
      // entry of its 2 x 2 block: the back-substitution through the block
      // meets an exact zero and must take the formula that avoids it.
      {"pair above an eigenvalue on its block's diagonal",
       MakeMatrix(3, {1, 2, 1, -2, 3, 1, 0, 0, 3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EigenRun run = RunEigenChain(c.m);
    ASSERT_FALSE(run.failed);
    EXPECT_TRUE(run.outsideUntouched);
    EXPECT_TRUE(PairsWellFormed(run));
    for (int k = 1; k <= c.m.n; ++k)
      EXPECT_LT(EigenpairResidual(c.m, run, k), 2e-5 * c.m.n) << "eigenvalue " << k;
  }
}

// Nearly triangular matrices with tiny entries below the diagonal: the
// balancing sweeps would multiply one scale factor to infinity or zero,
// and the back-transformation would fill the eigenvectors with NaN. The
// published 7 x 7 case, with its tiny entries scaled by `tiny`, and
// `copies` of it on the diagonal of a block upper triangular matrix whose
// blocks above are ones.
Matrix NearlyTriangular(float tiny, int copies) {
  const std::vector<float> published = {
      1.1f, 1e-16f, 2.7f, 3.3f, 2.3f, 3.4f, 5.6f,
      -1e-16f, 1.1f, 4.2f, 5.1f, -0.1f, -0.2f, -0.3f,
      0, 0, 2.3f, 1, 100, 1000, 100,
      0, 0, 0, 3.9f, 3.2e-15f, 6.5f, 3.2f,
      0, 0, 0, -9e-16f, 3.9f, 6.3f, 3,
      0, 0, 0, 0, 0, 6.3f, 3,
      0, 0, 0, 0, 0, -9e-21f, 6.3f};
  const int n = 7 * copies;
  Matrix m{n, std::vector<float>(n * n, 0.0f)};
  for (int block = 0; block < copies; ++block) {
    for (int i = 1; i <= 7; ++i) {
      for (int j = 1; j <= 7; ++j) {
        float v = published[(i - 1) * 7 + (j - 1)];
        if (j < i || (std::fabs(v) < 1e-14f && v != 0.0f)) v *= tiny;
        m(7 * block + i, 7 * block + j) = v;
      }
      for (int j = 7 * (block + 1) + 1; j <= n; ++j) m(7 * block + i, j) = 1.0f;
    }
  }
  return m;
}

// The residual ||A v - lambda v|| / (||A|| ||v||) is bounded by 2E-5 n, as
// for the random matrices above: the balancing that stays in range leaves
// HQR2 a matrix whose norm is within a modest factor of A's, so the
// back-transformed vectors keep residuals near single-precision rounding
// (the largest of these cases is printed, about 1E-9 to 1E-7).
TEST(EigenChain, BalancingKeepsTheScaleFactorsInRange) {
  struct Case {
    const char* what;
    Matrix m;
  };
  const std::vector<Case> cases = {
      {"published 7 x 7", NearlyTriangular(1.0f, 1)},
      {"tiny entries 100 times smaller", NearlyTriangular(1e-2f, 1)},
      {"tiny entries 1E4 times larger", NearlyTriangular(1e4f, 1)},
      {"two blocks, order 14", NearlyTriangular(1.0f, 2)},
      {"three blocks, order 21", NearlyTriangular(1e-1f, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EigenRun run = RunEigenChain(c.m);
    ASSERT_FALSE(run.failed);
    EXPECT_TRUE(PairsWellFormed(run));
    double worst = 0.0;
    for (int k = 1; k <= c.m.n; ++k) {
      for (int i = 1; i <= c.m.n; ++i) ASSERT_TRUE(std::isfinite(run.Z(i, k))) << i << ", " << k;
      const double residual = EigenpairResidual(c.m, run, k);
      worst = std::max(worst, residual);
      EXPECT_LT(residual, 2e-5 * c.m.n) << "eigenvalue " << k;
    }
    std::cout << c.what << ": largest relative residual " << worst << '\n';
  }
}

TEST(EigenChain, CyclicShiftHasTheFourthRootsOfUnity) {
  const EigenRun run =
      RunEigenChain(MakeMatrix(4, {0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
  ASSERT_FALSE(run.failed);
  std::vector<std::complex<double>> values;
  for (int k = 1; k <= 4; ++k) values.push_back(Eigenvalue(run, k));
  // The matrix moves each component one place on, so its fourth power is the identity. The values
  // are searched for in any position because the order in which they are found is left open.
  for (const std::complex<double> root : {std::complex<double>(1, 0), {-1, 0}, {0, 1}, {0, -1}}) {
    const bool found = std::any_of(values.begin(), values.end(), [&](auto v) {
      return std::abs(v - root) < 1e-5;
    });
    EXPECT_TRUE(found) << root;
  }
}

// ---------------------------------------------------------------------
// Termination: every input ends with a result or a failure.

TEST(EigenChain, NonFiniteAndExtremeEntriesEnd) {
  struct Case {
    const char* what;
    Matrix m;
    int mustFail;  // 1 yes, 0 no, -1 either
  };
  // Finite by itself, but the sum of two exceeds the largest float, about 3.4e38, so row and
  // column sums become infinite.
  const float big = 3e38f;
  // Rounds to 2^-149, the smallest positive float, so 3 * tiny and 5 * tiny are exact multiples of
  // it.
  const float tiny = 1e-45f;
  // A NaN among coupled entries has to end as a failure, while the 1 by 1 NaN succeeds because an
  // order 1 matrix leaves nothing to iterate. Where -1 stands, only an end and an untouched
  // surrounding are demanded.
  const std::vector<Case> cases = {
      {"NaN in a full 3 x 3", MakeMatrix(3, {1, 2, kNaN, 4, 5, 6, 7, 8, 9}), 1},
      {"all NaN", MakeMatrix(3, std::vector<float>(9, kNaN)), 1},
      {"infinity", MakeMatrix(3, {1, kInf, 3, 4, 5, 6, 7, 8, 9}), -1},
      {"infinities of both signs", MakeMatrix(3, {kInf, -kInf, 1, 1, kInf, -kInf, -kInf, 1, kInf}), -1},
      {"NaN on the diagonal of 1 x 1", MakeMatrix(1, {kNaN}), 0},
      {"row sums that overflow", MakeMatrix(3, {big, big, big, big, big, big, big, big, big}), -1},
      {"huge against tiny", MakeMatrix(3, {1, big, 1, tiny, 1, big, 1, tiny, 1}), -1},
      {"subnormal everywhere", MakeMatrix(3, {tiny, 3 * tiny, tiny, 5 * tiny, tiny, 7 * tiny, tiny, 3 * tiny, tiny}), -1},
      {"smallest normals", MakeMatrix(2, {1e-38f, 1e-38f, 1e-38f, -1e-38f}), -1},
      {"largest and smallest off the diagonal", MakeMatrix(2, {0, big, tiny, 0}), -1},
      // Halving the subnormal sums rounds: the balancing would swap the two
      // off-diagonal entries on every sweep.
      {"subnormal sums that round when scaled",
       MakeMatrix(2, {2.5f, std::ldexp(1.0f, -149), -std::ldexp(1.0f, -148), 0}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An endless iteration is the fault looked for, so the call runs against a time limit.
    const EigenRun run =
        FinishesWithin(std::chrono::seconds(30), [&] { return RunEigenChain(c.m); });
    EXPECT_TRUE(run.outsideUntouched);
    if (c.mustFail == 1) {
      EXPECT_TRUE(run.failed);
    } else if (c.mustFail == 0) {
      EXPECT_FALSE(run.failed);
    }
  }
}

TEST(EigenChain, RandomMixturesOfSpecialValuesEnd) {
  const std::vector<float> palette = {
      0.0f, -0.0f, 1.0f, -1.0f, 2.5f, 3e38f, -3e38f, 1.7e38f, 1e-45f, -3e-45f,
      7e-45f, 1e-38f, 1e-20f, 1e20f, kInf, -kInf, kNaN, 0.75f, -4.0f, 100.0f,
      std::ldexp(1.0f, -149), std::ldexp(3.0f, -149), std::ldexp(-5.0f, -149),
      std::ldexp(1.0f, -127), std::ldexp(1.0f, -126), std::ldexp(-3.0f, -127),
      std::numeric_limits<float>::max(), std::ldexp(1.0f, 127)};
  // A fixed seed lets a failing run be repeated.
  std::mt19937 gen(20240611);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(palette.size()) - 1);
  std::uniform_int_distribution<int> order(1, 7);
  std::bernoulli_distribution zero(0.3);
  // One limit covers all 3000 runs together. Whether a run failed to converge is not looked at,
  // only that it ended and kept to its areas.
  const int outcomes = FinishesWithin(std::chrono::seconds(120), [&] {
    int untouched = 0;
    const int runs = 3000;
    for (int r = 0; r < runs; ++r) {
      const int n = order(gen);
      Matrix m{n, std::vector<float>(n * n)};
      // Three entries in ten are made zero on average, so that isolated rows and columns turn up
      // among the extreme values too.
      for (float& v : m.a) v = zero(gen) ? 0.0f : palette[pick(gen)];
      if (RunEigenChain(m).outsideUntouched) ++untouched;
    }
    return runs - untouched;
  });
  EXPECT_EQ(outcomes, 0) << "runs that wrote outside their blocks";
}

// ---------------------------------------------------------------------
// The shared computation on a session's pool.

// What NormaliseEigenvectors promises, computed independently: each real
// vector divided by its first component of largest magnitude, each pair by
// the first of largest magnitude among its 2n numbers.
std::vector<float> NormalisedCopy(const EigenRun& run) {
  const int n = run.n;
  std::vector<float> z = run.z;
  for (int k = 1; k <= n; ++k) {
    const float wi = run.wi[k - 1];
    // The second column of a pair was already divided together with the first, whose width covers
    // both; a second pass would give it a divisor of its own and spoil the pair.
    if (wi < 0.0f) continue;
    const int width = wi > 0.0f ? 2 * n : n;
    const int first = (k - 1) * n;
    int best = first;
    for (int p = first; p < first + width; ++p)
      if (std::fabs(z[p]) > std::fabs(z[best])) best = p;
    // Taken out before the loop, because z[best] itself becomes 1 on the way and the entries after
    // it would then be divided by 1.
    const float divisor = z[best];
    for (int p = first; p < first + width; ++p) z[p] = z[p] / divisor;
  }
  return z;
}

TEST(EigenCompute, WorksInTheAreasBelowTheCopyAndNormalises) {
  const Matrix m = MakeMatrix(4, {4, 1, -2, 2, 1, 2, 0, 1, -2, 0, 3, -2, 2, 1, -2, -1});
  const Matrix m2 = MakeMatrix(4, {1, -2, 0.5f, 0, 2, 1, 0, 0.25f, 0, 0.1f, -1, -3, 0.3f, 0, 3, -1});
  for (const Matrix& a : {m, m2}) {
    const int n = a.n;
    TypedSession session;
    Session& s = session.s;
    s.workspace.pool.entry.fill(quelmar::BitCast<float>(kSentinelBits));
    const int b = kPoolSize - n * n + 1;
    LoadMatrix(s.workspace.pool, b, a);
    ASSERT_TRUE(EigenCompute(s, b, n));
    EXPECT_EQ(session.Output(), "");

    const EigenWorkAreas w = EigenAreasBelow(b, n);
    EXPECT_EQ(w.scale, b - n);
    EXPECT_EQ(w.wi, b - 2 * n);
    EXPECT_EQ(w.wr, b - 3 * n);
    EXPECT_EQ(w.z, b - 3 * n - n * n);
    for (int p = 1; p < w.z; ++p) ASSERT_TRUE(IsSentinel(s.workspace.pool[p])) << p;

    // The same arithmetic as the chain at the same positions, then the
    // normalisation.
    const EigenRun run = RunEigenChain(a);
    ASSERT_FALSE(run.failed);
    const std::vector<float> expected = NormalisedCopy(run);
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(Bits(s.workspace.pool[w.wr + k]), Bits(run.wr[k]));
      EXPECT_EQ(Bits(s.workspace.pool[w.wi + k]), Bits(run.wi[k]));
    }
    for (int k = 0; k < n * n; ++k)
      EXPECT_EQ(Bits(s.workspace.pool[w.z + k]), Bits(expected[k])) << k;
  }
}

TEST(EigenCompute, ReportsAFailureWithoutCarets) {
  TypedSession session;
  Session& s = session.s;
  const int n = 3;
  const int b = kPoolSize - n * n + 1;
  LoadMatrix(s.workspace.pool, b, MakeMatrix(3, {1, 2, kNaN, 4, 5, 6, 7, 8, 9}));
  // The NaN prevents convergence. The false result tells the caller to stop, and the message has
  // by then been written, so the caller need not add one.
  EXPECT_FALSE(FinishesWithin(std::chrono::seconds(30), [&] { return EigenCompute(s, b, n); }));
  EXPECT_EQ(session.Output(),
            "\nCommand canceled : The eigenvalue computation failed to converge.\n");
}

TEST(NormaliseEigenvectors, DividesByTheComponentNotItsMagnitude) {
  EntryPool pool;
  const int n = 3;
  // With n = 3 the areas below 100 put the imaginary parts at 94 and the vectors at 82; no matrix
  // is needed, because only these two are filled here.
  const EigenWorkAreas w = EigenAreasBelow(100, n);
  const std::vector<float> wi = {0, 1, -1};
  // Column 1 real; columns 2 and 3 a pair whose largest number (-3, the
  // first of magnitude 3) is in column 3.
  const std::vector<float> z = {2, -4, 4, 0.5f, 1, -0.25f, 2, -3, 3};
  for (int k = 0; k < n; ++k) pool[w.wi + k] = wi[k];
  for (int k = 0; k < n * n; ++k) pool[w.z + k] = z[k];
  NormaliseEigenvectors(pool, n, w);
  // Column 1 is divided by -4, the first of its two numbers of magnitude 4, so signs flip and that
  // component becomes +1. Both columns of the pair share the divisor -3; separate divisors would
  // change the complex vector into one that is no eigenvector.
  const std::vector<float> expected = {2 / -4.0f, 1, -1, 0.5f / -3.0f, 1 / -3.0f,
                                       -0.25f / -3.0f, 2 / -3.0f, 1, -1};
  for (int k = 0; k < n * n; ++k) EXPECT_EQ(pool[w.z + k], expected[k]) << k;
}

TEST(NormaliseEigenvectors, KeepsTheFirstOfEqualMagnitudes) {
  EntryPool pool;
  const int n = 2;
  const EigenWorkAreas w = EigenAreasBelow(50, n);
  pool[w.wi] = 0;
  pool[w.wi + 1] = 0;
  // Each column holds two numbers of equal magnitude. Taking the later one would give -1, 1
  // instead of 1, -1.
  const std::vector<float> z = {-2, 2, 3, -3};
  for (int k = 0; k < 4; ++k) pool[w.z + k] = z[k];
  NormaliseEigenvectors(pool, n, w);
  EXPECT_EQ(pool[w.z], 1.0f);
  EXPECT_EQ(pool[w.z + 1], -1.0f);
  EXPECT_EQ(pool[w.z + 2], 1.0f);
  EXPECT_EQ(pool[w.z + 3], -1.0f);
}

// ---------------------------------------------------------------------
// The commands.

class EigenCommandTest : public TypedSessionTest {
 protected:
  // Hands the test's square matrix over element by element, so its own storage order does not
  // matter.
  MatrixHeader* Store(const char* name, const Matrix& m) {
    return TypedSession::Store(name, m.n, m.n, [&](int i, int j) { return m(i, j); });
  }

  std::string Run(const std::string& typed) { return RunCommands(typed); }
};

TEST_F(EigenCommandTest, DiagonalizeStoresVectorsThenEigenvalues) {
  Store("A", MakeMatrix(2, {2, 0, 0, 3}));
  const std::string output = Run("dia a\n");
  const MatrixHeader* e = Find("AEIG");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->rows, 2);
  EXPECT_EQ(e->cols, 4);
  EXPECT_EQ(e->kind, MatrixKind::Eigenvectors);
  EXPECT_EQ(e->sourceName.Trimmed(), "A");
  // The n by n + 2 result holds the vectors in columns 1 and 2, the real parts 2 and 3 in column 3
  // and the imaginary parts, all zero, in column 4.
  const float expected[2][4] = {{1, 0, 2, 0}, {0, 1, 3, 0}};
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(At(e, i, j), expected[i - 1][j - 1]);
  EXPECT_NE(output.find("Each eigenvector is displayed below its eigenvalue."),
            std::string::npos);
}

TEST_F(EigenCommandTest, DiagonalizeOfASelectionNamesTheStoredMatrix) {
  // The selected corner is the rotation 0 -1 / 1 0 with the eigenvalues +i and -i. The 7, 8 and 9
  // around it would change them if they were read.
  Store("B", MakeMatrix(3, {0, -1, 7, 1, 0, 8, 9, 9, 9}));
  Run("dia b(1-2,1-2) r\n");
  const MatrixHeader* r = Find("R");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rows, 2);
  EXPECT_EQ(r->cols, 4);
  EXPECT_EQ(r->sourceName.Trimmed(), "B");
  EXPECT_EQ(At(r, 1, 3), 0.0f);
  EXPECT_EQ(At(r, 2, 3), 0.0f);
  EXPECT_EQ(At(r, 1, 4), 1.0f);
  EXPECT_EQ(At(r, 2, 4), -1.0f);
}

TEST_F(EigenCommandTest, DiagonalizeWithdrawsTheResultWhenItFails) {
  Store("A", MakeMatrix(3, {1, 2, kNaN, 4, 5, 6, 7, 8, 9}));
  Store("R", MakeMatrix(1, {5}));
  const std::string output = FinishesWithin(std::chrono::seconds(30), [&] {
    // The yes answers the question that comes up because a matrix R already exists.
    return Run("dia a r\nyes\n");
  });
  EXPECT_NE(output.find("\nCommand canceled : The eigenvalue computation failed to converge.\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("Each eigenvector"), std::string::npos);
  // The result is gone, and so is the matrix it was to replace.
  EXPECT_EQ(Find("R"), nullptr);
  // Only the nine entries of A are still taken; both the old R and the room reserved for the new
  // one have been returned.
  EXPECT_EQ(WorkspaceRoom(s.workspace), kPoolSize - 9);
  EXPECT_EQ(s.workspace.newest->name.Trimmed(), "A");
}

TEST_F(EigenCommandTest, ThirtySixFitsAndThirtySevenDoesNot) {
  // A dense 36 x 36: the eigenvectors are built where the result is
  // reserved, and must arrive there unharmed.
  const Matrix big = RandomMatrix(36, 36, false);
  // Order 36 takes 2 * 36^2 entries for the matrix and its copy and 36 * 38 for the result, 3960
  // in all. Order 37 would need 2 * 37^2 + 37 * 39 = 4181, which the pool cannot hold.
  Store("A", big);
  Run("dia a\n");
  const MatrixHeader* e = Find("AEIG");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->cols, 38);
  const EigenRun run = RunEigenChain(big);
  ASSERT_FALSE(run.failed);
  const std::vector<float> z = NormalisedCopy(run);
  // The comparison is bit for bit because a result overwritten while it was moved into place could
  // still look plausible. The vectors lie column after column, hence the index (j - 1) * 36 + i -
  // 1.
  for (int j = 1; j <= 36; ++j) {
    for (int i = 1; i <= 36; ++i)
      ASSERT_EQ(Bits(At(e, i, j)), Bits(z[(j - 1) * 36 + (i - 1)])) << i << ", " << j;
    ASSERT_EQ(Bits(At(e, j, 37)), Bits(run.wr[j - 1]));
    ASSERT_EQ(Bits(At(e, j, 38)), Bits(run.wi[j - 1]));
  }
  // What stays occupied is A and its result; the copy and the work areas are free again.
  EXPECT_EQ(WorkspaceRoom(s.workspace), kPoolSize - 36 * 36 - 36 * 38);

  ClearWorkspace(s.workspace);
  Store("A", RandomMatrix(37, 37, false));
  const std::string output = Run("dia a\n");
  EXPECT_NE(output.find("\nCommand canceled : The workspace is full; delete some matrices.\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(Find("AEIG"), nullptr);
  EXPECT_EQ(WorkspaceRoom(s.workspace), kPoolSize - 37 * 37);
}

TEST_F(EigenCommandTest, OrdersAboveTheVectorBoundAreRefused) {
  // Unreachable through the parser with this pool; the module still keeps
  // the bound of the interchange vector.
  for (const std::uint8_t code : {std::uint8_t{40}, std::uint8_t{12}}) {
    // The stored matrix is only 1 by 1. The refusal has to come from the 51 in the argument
    // record, before any element is looked at.
    MatrixHeader* a = Store("A", MakeMatrix(1, {1}));
    s.command.code = code;
    // Command 40 takes a name for its result as second argument and command 12 does not; with a
    // count of 1 the second record filled in below is outside the arguments.
    s.command.argumentCount = code == 40 ? 2 : 1;
    s.command.argument[1].kind = RecordKind::Matrix;
    s.command.argument[1].header = a;
    s.command.argument[1].rowCount = 51;
    s.command.argument[1].colCount = 51;
    s.command.argument[2].kind = RecordKind::NewName;
    s.command.argument[2].newName = MatrixName("E");
    out.str("");
    EXEC00(s);
    EXPECT_EQ(out.str(), "\nCommand canceled : There are too many columns for this program to handle.\n");
    EXPECT_EQ(Find("E"), nullptr);
    // The next round stores another A and should start from an empty workspace.
    ClearWorkspace(s.workspace);
  }
}

TEST_F(EigenCommandTest, DominantNeedsRoomForTheWorkAreas) {
  // A 45 x 45 matrix and its copy leave 46 entries; the work areas need
  // 3 * 45 + 45^2.
  Store("A", Matrix{45, std::vector<float>(45 * 45, 0.0f)});
  // The areas would take 135 + 2025 = 2160 entries, far more than the 46 left, so the command must
  // stop before it computes.
  const std::string output = Run("dom a\n");
  EXPECT_NE(output.find("\nCommand canceled : The workspace is full; delete some matrices.\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("dominant eigenvalue of A and"), std::string::npos);
}

// ---------------------------------------------------------------------
// The worked reference cases.

Matrix MatrixFromCase(const Json& rows) {
  const int n = static_cast<int>(rows.size());
  Matrix m{n, std::vector<float>(n * n)};
  // Each entry is converted from its decimal text straight to float. Going through a double first
  // could round twice and give a neighbouring float.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      m(i, j) = std::strtof(rows[i - 1][j - 1].text.c_str(), nullptr);
  return m;
}

// Reduces an imaginary part to its sign, so that a real eigenvalue and a pair with tiny imaginary
// parts count as different even when their values agree within the tolerance.
int Class(double wi) { return wi == 0.0 ? 0 : (wi > 0.0 ? 1 : -1); }

// Compares the vector group ours (complex when it has an imaginary part)
// with ref up to the factor that fits best, entry by entry.
double FreeDistance(const std::vector<std::complex<double>>& ours,
                    const std::vector<std::complex<double>>& ref) {
  // An eigenvector is fixed only up to a factor, complex for a pair, so the least-squares factor
  // alpha is taken out before comparing. With ours = (1, 0) and ref = (2i, 0), alpha is 2i and the
  // distance 0. Both vectors must have the same length.
  std::complex<double> num = 0.0;
  double den = 0.0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    num += std::conj(ours[i]) * ref[i];
    den += std::norm(ours[i]);
  }
  // A zero vector fits nothing; the infinite distance makes it fail any tolerance instead of
  // dividing by zero.
  if (den == 0.0) return INFINITY;
  const std::complex<double> alpha = num / den;
  double worst = 0.0;
  for (std::size_t i = 0; i < ours.size(); ++i)
    worst = std::max(worst, std::abs(alpha * ours[i] - ref[i]));
  return worst;
}

TEST_F(EigenCommandTest, DiagonalizeMatchesTheWorkedCases) {
  const Json root = reference::ReadReferenceFile("diagonalize.json");
  ASSERT_EQ(root["command"].text, "DIA");
  // Without this an empty list of cases would pass unnoticed.
  ASSERT_GE(root["cases"].size(), 1u);
  for (const Json& c : root["cases"].items) {
    SCOPED_TRACE(c["name"].text);
    // Each case stores an A and creates AEIG, so the ones from the case before have to go first.
    ClearWorkspace(s.workspace);
    const Matrix a = MatrixFromCase(c["A"]);
    const int n = a.n;
    Store("A", a);
    Run("dia a\n");
    const MatrixHeader* e = Find("AEIG");
    ASSERT_NE(e, nullptr);
    const Json& expect = c["expect"];
    ASSERT_EQ(e->rows, static_cast<int>(expect["rows"].number));
    ASSERT_EQ(e->cols, static_cast<int>(expect["cols"].number));
    const Json& ref = expect["matrix"];
    auto R = [&](int i, int j) { return ref[i - 1][j - 1].number; };

    const Json& eigen = expect["eigen"];
    const double valueTol = eigen["value_tol"].number * eigen["value_scale"].number;
    for (int k = 1; k <= n; ++k) {
      EXPECT_NEAR(At(e, k, n + 1), R(k, n + 1), valueTol) << "real part " << k;
      EXPECT_NEAR(At(e, k, n + 2), R(k, n + 2), valueTol) << "imaginary part " << k;
      EXPECT_EQ(Class(At(e, k, n + 2)), Class(R(k, n + 2))) << "class " << k;
    }
    for (const Json& group : eigen["groups"].items) {
      // A group is one column for a real eigenvalue or two neighbouring ones for a pair, which
      // hold the real and the imaginary parts of a single complex vector.
      const int first = static_cast<int>(group["cols"][0].number);
      const bool pair = group["cols"].size() == 2;
      const double tol = group["tol"].number;
      std::vector<std::complex<double>> ours(n), theirs(n);
      for (int i = 1; i <= n; ++i) {
        ours[i - 1] = {At(e, i, first), pair ? At(e, i, first + 1) : 0.0};
        theirs[i - 1] = {R(i, first), pair ? R(i, first + 1) : 0.0};
      }
      if (group["mode"].text == "strict") {
        for (int i = 0; i < n; ++i)
          EXPECT_LE(std::abs(ours[i] - theirs[i]), tol) << "column " << first << " row " << i + 1;
      } else {
        // This distance is blind to the length of the vector, so the normalisation needs the
        // separate check that follows.
        EXPECT_LE(FreeDistance(ours, theirs), tol) << "column " << first;
        // The number of largest magnitude in the group is exactly 1.
        float largest = At(e, 1, first);
        for (int j = first; j < first + (pair ? 2 : 1); ++j)
          for (int i = 1; i <= n; ++i)
            if (std::fabs(At(e, i, j)) > std::fabs(largest)) largest = At(e, i, j);
        EXPECT_EQ(largest, 1.0f) << "column " << first;
      }
    }
  }
}

struct DominantOutput {
  // The number of the column that holds the vector, or of the first of its two columns.
  int index = 0;
  bool twoColumns = false;
  std::complex<double> value;
  std::vector<std::complex<double>> vector;
};

// Reads what Dominant printed: the column message, the eigenvalue and the
// components, written with seven significant digits.
DominantOutput ParseDominant(const std::string& text, int n) {
  DominantOutput d;
  const std::string marker = "The eigenvector is stored in ";
  const std::size_t at = text.find(marker);
  EXPECT_NE(at, std::string::npos) << text;
  if (at == std::string::npos) return d;
  std::istringstream lines(text.substr(at + marker.size()));
  std::string line;
  std::getline(lines, line);
  d.twoColumns = line.rfind("columns ", 0) == 0;
  // atoi starts right behind the word, 8 characters for "columns " and 7 for "column ", and stops
  // at the first character that is no digit.
  d.index = std::atoi(line.c_str() + (d.twoColumns ? 8 : 7));
  // Blanks out the signs and letters of a complex number, leaving one or two plain numbers. When
  // there is only one, the second read fails and the imaginary part stays 0.
  auto parse = [](std::string l) {
    for (char& ch : l)
      if (ch == '+' || ch == 'i' || ch == '(' || ch == ')') ch = ' ';
    std::istringstream fields(l);
    double re = 0.0, im = 0.0;
    fields >> re;
    fields >> im;
    return std::complex<double>(re, im);
  };
  std::getline(lines, line);  // empty
  std::getline(lines, line);
  // The exponent sign in "E+01" must survive the blanking of "+".
  auto restore = [](std::string l) {
    // 1.5E+01 becomes 1.5E001, which still reads as 15, whereas a blank in that place would cut
    // the number in two.
    for (std::size_t p = 1; p < l.size(); ++p)
      if (l[p] == '+' && l[p - 1] == 'E') l[p] = '0';
    return l;
  };
  d.value = parse(restore(line));
  // Stops with the first component already in line, which is why the loop below parses before it
  // reads on.
  while (std::getline(lines, line) && line.empty()) {
  }
  for (int i = 0; i < n; ++i) {
    d.vector.push_back(parse(restore(line)));
    std::getline(lines, line);
  }
  return d;
}

TEST_F(EigenCommandTest, DominantMatchesTheWorkedCases) {
  const Json root = reference::ReadReferenceFile("dominant.json");
  ASSERT_EQ(root["command"].text, "DOM");
  ASSERT_GE(root["cases"].size(), 1u);
  for (const Json& c : root["cases"].items) {
    SCOPED_TRACE(c["name"].text);
    ClearWorkspace(s.workspace);
    const Matrix a = MatrixFromCase(c["A"]);
    const int n = a.n;
    Store("A", a);
    // Seven places make the printed numbers precise enough for the tolerances, since the results
    // are read back from the text and not from the workspace.
    s.settings.decimalPlaces = 7;
    s.settings.fieldWidth = 13;
    const std::string output = Run("dom a\n");
    const DominantOutput d = ParseDominant(output, n);
    const Json& expect = c["expect"]["dominant"];
    EXPECT_EQ(d.index, static_cast<int>(expect["index"].number));
    // A reference without imaginary parts stands for a real eigenvector, and Dominant must then
    // name a single column.
    const bool complex = !expect["vector_im"].IsNull();
    EXPECT_EQ(d.twoColumns, complex);
    const double valueTol = expect["value_tol"].number * expect["value_scale"].number;
    EXPECT_NEAR(d.value.real(), expect["value"][0].number, valueTol);
    EXPECT_NEAR(d.value.imag(), expect["value"][1].number, valueTol);
    // Has to stop the test on a mismatch, because the comparisons below index both vectors up to
    // n.
    ASSERT_EQ(static_cast<int>(d.vector.size()), n);
    std::vector<std::complex<double>> theirs(n);
    for (int i = 0; i < n; ++i)
      theirs[i] = {expect["vector"][i].number, complex ? expect["vector_im"][i].number : 0.0};
    const double vectorTol = expect["vector_tol"].number * expect["vector_scale"].number;
    if (expect["vector_mode"].text == "strict") {
      for (int i = 0; i < n; ++i) EXPECT_LE(std::abs(d.vector[i] - theirs[i]), vectorTol) << i;
    } else {
      EXPECT_LE(FreeDistance(d.vector, theirs), vectorTol);
    }
    if (expect["rescaled"].boolean) {
      // A rescaled vector has components that add up to 1. The printed ones are rounded, so the
      // allowance grows with their number.
      double sum = 0.0;
      for (const auto& v : d.vector) sum += v.real();
      EXPECT_NEAR(sum, 1.0, 1e-5 * n);
    }
  }
  s.settings.decimalPlaces = 2;
  s.settings.fieldWidth = 9;
}

}  // namespace
}  // namespace quelmar
