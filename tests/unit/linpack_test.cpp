// The LU and QR routines: the edge cases that pin their departures from
// the published text, identities on random matrices, and the worked cases
// of the computing commands in tests/data/reference, replayed at the level
// of the routines with the pool laid out as the commands lay it out.
#include "linalg/linpack.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/bit_cast.hpp"
#include "linalg/blas.hpp"

namespace quelmar {
namespace {

using Rows = std::vector<std::vector<Real>>;

std::uint32_t Bits(Real r) { return quelmar::BitCast<std::uint32_t>(r); }

// Units in the last place between two finite floats of the same sign.
int UlpsApart(Real a, Real b) {
  return std::abs(static_cast<int>(Bits(a)) - static_cast<int>(Bits(b)));
}

class LinpackTest : public ::testing::Test {
 protected:
  EntryPool pool;

  LinpackTest() {
    // A recognisable value everywhere, so stray writes show.
    for (int p = 1; p <= kPoolSize; ++p) pool[p] = -1000.0f - p;
  }

  // Stores a matrix given row by row column by column from start.
  void PutMatrix(int start, const Rows& rows) {
    const int n = static_cast<int>(rows.size());
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= static_cast<int>(rows[i - 1].size()); ++j) {
        pool[ElementPosition(start, i, j, n)] = rows[i - 1][j - 1];
      }
    }
  }

  void PutVector(int start, std::initializer_list<Real> values) {
    int p = start;
    for (Real v : values) pool[p++] = v;
  }

  Real At(int start, int i, int j, int rows) const {
    return pool[ElementPosition(start, i, j, rows)];
  }

  std::vector<std::uint32_t> Snapshot() const {
    std::vector<std::uint32_t> bits(kPoolSize + 1);
    for (int p = 1; p <= kPoolSize; ++p) bits[p] = Bits(pool[p]);
    return bits;
  }

  // Every entry outside the given (first, count) ranges is as it was.
  void ExpectUnchangedOutside(
      const std::vector<std::uint32_t>& before,
      std::initializer_list<std::pair<int, int>> operands) const {
    int changed = 0;
    for (int p = 1; p <= kPoolSize; ++p) {
      bool inside = false;
      for (const auto& [first, count] : operands) {
        inside = inside || (p >= first && p < first + count);
      }
      if (!inside && Bits(pool[p]) != before[p]) {
        if (++changed <= 5) ADD_FAILURE() << "position " << p << " written";
      }
    }
    EXPECT_EQ(changed, 0);
  }
};

// ---------------------------------------------------------------- LU

TEST_F(LinpackTest, OrderOneFactorsWithoutWork) {
  PivotVector ipvt;
  ipvt[1] = 9;
  PutVector(100, {4});
  auto before = Snapshot();
  SGEFA(pool, 100, 1, ipvt);
  EXPECT_EQ(ipvt[1], 1);
  ExpectUnchangedOutside(before, {});

  Real rcond = -1;
  SGECO(pool, 100, 1, ipvt, rcond, 200);
  EXPECT_EQ(rcond, 1.0f);
  EXPECT_EQ(pool[100], 4.0f);

  PutVector(100, {-250});
  Determinant det{};
  SGEDI_DET(pool, 100, 1, ipvt, det);
  EXPECT_EQ(det[0], -2.5f);
  EXPECT_EQ(det[1], 2.0f);
}

TEST_F(LinpackTest, ExactlySingularMatrixFactorsSilently) {
  const int a = 100;
  const int z = 200;
  PutMatrix(a, {{1, 2}, {2, 4}});
  const auto before = Snapshot();
  PivotVector ipvt;
  Real rcond = -1;
  SGECO(pool, a, 2, ipvt, rcond, z);
  EXPECT_EQ(ipvt[1], 2);
  EXPECT_EQ(ipvt[2], 2);
  EXPECT_EQ(At(a, 1, 1, 2), 2.0f);
  EXPECT_EQ(At(a, 2, 1, 2), -0.5f);
  EXPECT_EQ(At(a, 1, 2, 2), 4.0f);
  EXPECT_EQ(At(a, 2, 2, 2), 0.0f);  // U(2, 2) exactly zero
  EXPECT_EQ(rcond, 0.0f);
  ExpectUnchangedOutside(before, {{a, 4}, {z, 2}});

  Determinant det{};
  SGEDI_DET(pool, a, 2, ipvt, det);
  EXPECT_EQ(det[0], 0.0f);
  EXPECT_EQ(det[1], 0.0f);
}

TEST_F(LinpackTest, ZeroPivotStepIsSkippedAndRecorded) {
  // Column 1 is zero: step 1 changes nothing, step 2 pivots on row 3.
  const int a = 100;
  PutMatrix(a, {{0, 1, 2}, {0, 1, 5}, {0, 4, 1}});
  PivotVector ipvt;
  SGEFA(pool, a, 3, ipvt);
  EXPECT_EQ(ipvt[1], 1);
  EXPECT_EQ(ipvt[2], 3);
  EXPECT_EQ(ipvt[3], 3);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(At(a, i, 1, 3), 0.0f);
  EXPECT_EQ(At(a, 2, 2, 3), 4.0f);
  EXPECT_EQ(At(a, 3, 2, 3), -0.25f);
  EXPECT_EQ(At(a, 2, 3, 3), 1.0f);
  EXPECT_EQ(At(a, 3, 3, 3), 4.75f);  // 5 - 0.25 * 1
}

TEST_F(LinpackTest, IdentityAndExchange) {
  struct Case {
    const char* what;
    Rows a;
    Real det0;
    Real det1;
    Int16 pivot1;
  };
  const Case cases[] = {
      {"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1, 0, 1},
      {"exchange", {{0, 1}, {1, 0}}, -1, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.a.size());
    PutMatrix(100, c.a);
    PivotVector ipvt;
    Real rcond = -1;
    SGECO(pool, 100, n, ipvt, rcond, 200);
    EXPECT_EQ(rcond, 1.0f);
    EXPECT_EQ(ipvt[1], c.pivot1);
    Determinant det{};
    SGEDI_DET(pool, 100, n, ipvt, det);
    EXPECT_EQ(det[0], c.det0);
    EXPECT_EQ(det[1], c.det1);
  }
}

// The estimate of the published routine, with the solve with U started
// from the vector the solve with L left, not from its normalised form.
// Worked by hand in strict single precision: for rows (-4, -4), (-4, 2) the
// value is 0x3EE1E1E0, where the published normalisation gives 0x3EE1E1E2,
// the float nearest to the exact 15/34; for diag(1, 2) the estimate is 0.6
// (the true reciprocal condition number is 0.5).
TEST_F(LinpackTest, ConditionEstimateWithoutNormalisationAfterL) {
  PivotVector ipvt;
  Real rcond = -1;
  PutMatrix(100, {{-4, -4}, {-4, 2}});
  SGECO(pool, 100, 2, ipvt, rcond, 200);
  EXPECT_EQ(Bits(rcond), 0x3EE1E1E0u) << rcond;

  PutMatrix(100, {{1, 0}, {0, 2}});
  SGECO(pool, 100, 2, ipvt, rcond, 200);
  EXPECT_LE(UlpsApart(rcond, 0.6f), 2) << rcond;

  PutMatrix(100, {{0, 0}, {0, 0}});
  SGECO(pool, 100, 2, ipvt, rcond, 200);
  EXPECT_EQ(rcond, 0.0f);
}

// The mantissa is brought back into [1, 10) after every factor, so
// products far outside the float range keep their value; a product that
// would overflow the float itself is renormalised first.
TEST_F(LinpackTest, DeterminantRenormalisesAfterEveryFactor) {
  struct Case {
    const char* what;
    std::vector<Real> diagonal;
    double det0;
    Real det1;
  };
  const Case cases[] = {
      {"0.001 and 2000", {0.001f, 2000}, 2.0, 0},
      {"far below the float range", {2.5e-30f, 2.5e-30f, 2.5e-30f}, 1.5625,
       -89},
      {"far above the float range", {4e30f, 5e30f, 6e30f}, 1.2, 92},
      {"a product that overflows", {3e38f, 3e38f}, 9.0, 76},
      {"negative and a unit", {-8, 1}, -8.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.diagonal.size());
    Rows a(n, std::vector<Real>(n, 0.0f));
    for (int i = 0; i < n; ++i) a[i][i] = c.diagonal[i];
    PutMatrix(100, a);
    PivotVector ipvt;
    SGEFA(pool, 100, n, ipvt);
    Determinant det{};
    SGEDI_DET(pool, 100, n, ipvt, det);
    EXPECT_EQ(det[1], c.det1);
    EXPECT_NEAR(det[0] / c.det0, 1.0, 4e-7 * n) << det[0];
  }
}

TEST_F(LinpackTest, SolveAndInverseOfASmallSystem) {
  const int a = 100;
  const int b = 200;
  PutMatrix(a, {{2, 1}, {1, 3}});
  PutVector(b, {3, 5});
  PivotVector ipvt;
  Real rcond = -1;
  SGECO(pool, a, 2, ipvt, rcond, 300);
  EXPECT_LE(UlpsApart(rcond, 0.35f), 2) << rcond;
  const auto before = Snapshot();
  SGESL(pool, a, 2, ipvt, b);
  EXPECT_LE(UlpsApart(pool[b], 0.8f), 2) << pool[b];
  EXPECT_LE(UlpsApart(pool[b + 1], 1.4f), 2) << pool[b + 1];
  ExpectUnchangedOutside(before, {{b, 2}});

  SGEDI_INV(pool, a, 2, ipvt, 300);
  const Real inverse[2][2] = {{0.6f, -0.2f}, {-0.2f, 0.4f}};
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 2; ++j) {
      EXPECT_LE(UlpsApart(At(a, i, j, 2), inverse[i - 1][j - 1]), 4)
          << i << "," << j;
    }
  }
  ExpectUnchangedOutside(before, {{b, 2}, {a, 4}, {300, 2}});
}

// Random matrices of several orders: A * x reproduces b and A times the
// inverse is the identity, both within the backward error that Gaussian
// elimination with partial pivoting allows in single precision.
TEST_F(LinpackTest, SolveAndInverseSatisfyTheirIdentities) {
  constexpr double kEps = std::numeric_limits<Real>::epsilon();
  std::mt19937 random(20240611);
  std::uniform_real_distribution<float> entry(-10.0f, 10.0f);
  for (int n : {2, 3, 5, 8, 13, 50}) {
    SCOPED_TRACE(n);
    Rows a(n, std::vector<Real>(n));
    double normA = 0;  // the largest row sum of |a|
    for (auto& row : a) {
      double sum = 0;
      for (Real& v : row) {
        v = entry(random);
        sum += std::fabs(v);
      }
      normA = std::max(normA, sum);
    }
    std::vector<Real> b(n);
    for (Real& v : b) v = entry(random);

    const int fa = 1;           // the factors, then the inverse
    const int fb = fa + n * n;  // the right-hand side, then the solution
    const int z = fb + n;
    PutMatrix(fa, a);
    for (int k = 0; k < n; ++k) pool[fb + k] = b[k];
    PivotVector ipvt;
    Real rcond = -1;
    SGECO(pool, fa, n, ipvt, rcond, z);
    ASSERT_GT(rcond, 0.0f);
    SGESL(pool, fa, n, ipvt, fb);

    double normX = 0;
    for (int j = 0; j < n; ++j) normX = std::max(normX, double{std::fabs(pool[fb + j])});
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int j = 0; j < n; ++j) s += double{a[i][j]} * pool[fb + j];
      EXPECT_NEAR(s, b[i], 4 * n * kEps * normA * normX) << i;
    }

    SGEDI_INV(pool, fa, n, ipvt, z);
    double normInverse = 0;
    for (int i = 1; i <= n; ++i) {
      double sum = 0;
      for (int j = 1; j <= n; ++j) sum += std::fabs(At(fa, i, j, n));
      normInverse = std::max(normInverse, sum);
    }
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        double s = 0;
        for (int k = 0; k < n; ++k) s += double{a[i][k]} * At(fa, k + 1, j + 1, n);
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 4 * n * kEps * normA * normInverse)
            << i << "," << j;
      }
    }
  }
}

// What the commands rely on instead of a test in SGESL and SGEDI_INV:
// whenever U has an exact zero on its diagonal, the estimate is exactly 0.
// Small integer matrices with repeated, proportional and zero rows and
// columns give many such factors.
TEST_F(LinpackTest, ExactZeroPivotMakesTheEstimateZero) {
  std::mt19937 random(5);
  int zeroPivots = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int n = 2 + static_cast<int>(random() % 4);
    Rows a(n, std::vector<Real>(n));
    for (auto& row : a) {
      for (Real& v : row) v = static_cast<Real>(static_cast<int>(random() % 5) - 2);
    }
    const int from = static_cast<int>(random() % n);
    const int to = static_cast<int>(random() % n);
    const Real factor = static_cast<Real>(static_cast<int>(random() % 5) - 2);
    for (int k = 0; k < n; ++k) {
      if (trial % 2 == 0) {
        if (from != to) a[k][to] = factor * a[k][from];
      } else if (from != to) {
        a[to][k] = factor * a[from][k];
      }
    }
    PutMatrix(1, a);
    PivotVector ipvt;
    Real rcond = -1;
    SGECO(pool, 1, n, ipvt, rcond, 100);
    bool zero = false;
    for (int k = 1; k <= n; ++k) zero = zero || At(1, k, k, n) == 0.0f;
    if (!zero) continue;
    ++zeroPivots;
    ASSERT_EQ(rcond, 0.0f) << "trial " << trial;
  }
  EXPECT_GT(zeroPivots, 5000);
}

// Left as published: SGESL and SGEDI_INV divide by the diagonal of U
// without a test. Factors with an exact zero there give infinities and
// NaNs without trapping and without writing outside their operands.
TEST_F(LinpackTest, ZeroDiagonalOfUDividesWithoutTrapping) {
  const int a = 100;
  PutMatrix(a, {{1, 2}, {2, 4}});
  PivotVector ipvt;
  SGEFA(pool, a, 2, ipvt);
  ASSERT_EQ(At(a, 2, 2, 2), 0.0f);
  PutVector(200, {1, 1});
  auto before = Snapshot();
  SGESL(pool, a, 2, ipvt, 200);
  EXPECT_EQ(pool[200], -std::numeric_limits<Real>::infinity());
  EXPECT_EQ(pool[201], std::numeric_limits<Real>::infinity());
  ExpectUnchangedOutside(before, {{200, 2}});

  SGEDI_INV(pool, a, 2, ipvt, 300);
  EXPECT_FALSE(std::isfinite(At(a, 2, 2, 2)));
  ExpectUnchangedOutside(before, {{200, 2}, {a, 4}, {300, 2}});
}

// ---------------------------------------------------------------- QR

TEST_F(LinpackTest, OneRowStillPivotsAndMakesNoTransformation) {
  const int x = 100;
  const int qraux = 200;
  const int work = 210;
  PutMatrix(x, {{2, -5, 3}});
  PivotVector jpvt;
  jpvt[1] = -7;  // whatever jpvt held is ignored
  const auto before = Snapshot();
  SQRDC(pool, x, 1, 3, qraux, jpvt, work, true);
  EXPECT_EQ(jpvt[1], 2);
  EXPECT_EQ(jpvt[2], 1);
  EXPECT_EQ(jpvt[3], 3);
  EXPECT_EQ(pool[x], -5.0f);
  EXPECT_EQ(pool[x + 1], 2.0f);
  EXPECT_EQ(pool[x + 2], 3.0f);
  EXPECT_EQ(pool[qraux], 0.0f);
  ExpectUnchangedOutside(before, {{x, 3}, {qraux, 3}, {work, 3}});

  // k = 1 on one row: the special case, b(1) = y(1) / x(1, 1).
  PutVector(300, {10});
  SQRSL(pool, x, 1, 1, qraux, 300, 0, 310, 320, 330, true);
  EXPECT_EQ(pool[310], 10.0f);
  EXPECT_EQ(pool[320], -2.0f);
  EXPECT_EQ(pool[330], 0.0f);
}

TEST_F(LinpackTest, WithoutPivotingNothingMoves) {
  const int x = 100;
  const int qraux = 200;
  const int work = 210;
  PutMatrix(x, {{1, 3}, {0, 4}, {0, 0}});
  PivotVector jpvt;
  jpvt[1] = 7;
  jpvt[2] = -3;
  jpvt[3] = 0;
  const PivotVector held = jpvt;
  const auto before = Snapshot();
  SQRDC(pool, x, 3, 2, qraux, jpvt, work, false);
  EXPECT_EQ(jpvt.entry, held.entry);
  ExpectUnchangedOutside(before, {{x, 6}, {qraux, 2}});  // work untouched
  // Column 1 stays first although column 2 has the larger norm.
  EXPECT_EQ(At(x, 1, 1, 3), -1.0f);
  EXPECT_EQ(pool[qraux], 2.0f);
  EXPECT_EQ(At(x, 1, 2, 3), -3.0f);
  EXPECT_EQ(At(x, 2, 2, 3), -4.0f);
}

TEST_F(LinpackTest, ZeroColumnComesLastAndMakesNoTransformation) {
  const int x = 100;
  const int qraux = 200;
  const int work = 210;
  const int n = 4;
  PutMatrix(x, {{0, 1, 2}, {0, 3, 1}, {0, 1, 1}, {0, 2, 2}});
  PivotVector jpvt;
  SQRDC(pool, x, n, 3, qraux, jpvt, work, true);
  EXPECT_EQ(jpvt[1], 2);  // norms sqrt(15) and sqrt(10)
  EXPECT_EQ(jpvt[2], 3);
  EXPECT_EQ(jpvt[3], 1);
  EXPECT_NE(pool[qraux], 0.0f);
  EXPECT_NE(pool[qraux + 1], 0.0f);
  EXPECT_EQ(pool[qraux + 2], 0.0f);
  for (int i = 1; i <= n; ++i) EXPECT_EQ(At(x, i, 3, n), 0.0f) << i;
  EXPECT_NEAR(std::fabs(At(x, 1, 1, n)), std::sqrt(15.0), 1e-6);
}

// Of columns with equal norms the first is taken.
TEST_F(LinpackTest, PivotSearchTakesTheFirstOfEqualNorms) {
  struct Case {
    const char* what;
    Rows x;
    std::vector<Int16> order;
  };
  const Case cases[] = {
      {"equal columns", {{1, 1}, {1, 1}}, {1, 2}},
      // Then the reduced norms are 1.4 and 3.
      {"norms 5, 5, 5", {{3, 4, 0}, {4, 3, 5}}, {1, 3, 2}},
      {"zero columns", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {1, 2, 3}},
      {"a larger one later", {{1, 0, 2}, {0, 1, 0}}, {3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.x.size());
    const int p = static_cast<int>(c.x[0].size());
    PutMatrix(100, c.x);
    PivotVector jpvt;
    SQRDC(pool, 100, n, p, 200, jpvt, 210, true);
    for (int j = 1; j <= p; ++j) EXPECT_EQ(jpvt[j], c.order[j - 1]) << j;
  }
}

// At the step l = n the pivot search still runs: with more columns than
// rows, the column of largest remaining norm comes to position n.
TEST_F(LinpackTest, LastRowStepStillBringsInTheLargestColumn) {
  const int x = 100;
  const int qraux = 200;
  PutMatrix(x, {{1, 0, 0}, {0, 1, 3}});
  PivotVector jpvt;
  SQRDC(pool, x, 2, 3, qraux, jpvt, 210, true);
  EXPECT_EQ(jpvt[1], 3);
  EXPECT_EQ(jpvt[2], 1);
  EXPECT_EQ(jpvt[3], 2);
  const Real expected[2][3] = {{-3, 0, -1}, {1, -1, 0}};
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(At(x, i, j, 2), expected[i - 1][j - 1]) << i << "," << j;
    }
  }
  EXPECT_EQ(pool[qraux], 1.0f);
  EXPECT_EQ(pool[qraux + 1], 0.0f);
}

TEST_F(LinpackTest, NoTransformationWritesOnlyTheFirstEntries) {
  // k = 0: only qty(1), b(1) and rsd(1); with x(1, 1) = 0 not even b(1).
  const int x = 100;
  PutMatrix(x, {{3, 1}, {1, 1}, {1, 1}});
  PutVector(200, {6, 7, 8});
  const int qty = 210;
  const int b = 220;
  const int rsd = 230;
  auto before = Snapshot();
  SQRSL(pool, x, 3, 0, 300, 200, 0, qty, b, rsd, true);
  EXPECT_EQ(pool[qty], 6.0f);
  EXPECT_EQ(pool[b], 2.0f);
  EXPECT_EQ(pool[rsd], 0.0f);
  ExpectUnchangedOutside(before, {{qty, 1}, {b, 1}, {rsd, 1}});

  pool[x] = 0.0f;
  before = Snapshot();
  SQRSL(pool, x, 3, 0, 300, 200, 0, qty, b, rsd, true);
  ExpectUnchangedOutside(before, {{qty, 1}, {rsd, 1}});

  before = Snapshot();
  SQRSL(pool, x, 3, 0, 300, 200, 240, qty, b, rsd, false);
  EXPECT_EQ(pool[240], 6.0f);
  ExpectUnchangedOutside(before, {{240, 1}, {qty, 1}});
}

TEST_F(LinpackTest, ZeroDiagonalOfRStopsTheBackSubstitution) {
  // Column 2 is zero, so R(2, 2) = 0: b(2) keeps the value of qty(2).
  const int x = 100;
  const int qraux = 200;
  PutMatrix(x, {{1, 0}, {0, 0}, {0, 0}});
  PivotVector jpvt;
  SQRDC(pool, x, 3, 2, qraux, jpvt, 210, false);
  ASSERT_EQ(At(x, 2, 2, 3), 0.0f);
  PutVector(300, {3, 4, 5});
  SQRSL(pool, x, 3, 2, qraux, 300, 0, 310, 320, 330, true);
  const Real qty[3] = {-3, 4, 5};
  const Real rsd[3] = {0, 0, 5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pool[310 + i], qty[i]) << i;
    EXPECT_EQ(pool[330 + i], rsd[i]) << i;
  }
  EXPECT_EQ(pool[320], -3.0f);
  EXPECT_EQ(pool[321], 4.0f);
}

TEST_F(LinpackTest, SharedVectorsGiveTheSameResults) {
  const int n = 5;
  const int p = 3;
  const int x = 100;
  const int qraux = 200;
  PutMatrix(x, {{1, 4, -2}, {3, -1, 5}, {0, 2, 2}, {-4, 1, 1}, {2, 2, -3}});
  PivotVector jpvt;
  SQRDC(pool, x, n, p, qraux, jpvt, 210, true);
  const auto decomposition = Snapshot();
  const std::initializer_list<Real> y = {1, -2, 3, 5, 4};

  for (int k : {1, 2, 3}) {
    SCOPED_TRACE(k);
    // Separate qty and rsd, then qty and rsd at one place.
    PutVector(300, y);
    SQRSL(pool, x, n, k, qraux, 300, 0, 310, 320, 330, true);
    PutVector(400, y);
    SQRSL(pool, x, n, k, qraux, 400, 0, 410, 420, 410, true);
    for (int i = 0; i < k; ++i) EXPECT_EQ(Bits(pool[320 + i]), Bits(pool[420 + i]));
    for (int i = 0; i < n; ++i) EXPECT_EQ(Bits(pool[330 + i]), Bits(pool[410 + i]));
    // x, with its diagonal restored, and qraux as they were.
    ExpectUnchangedOutside(decomposition, {{300, 400}});

    // Separate y and qty, then y and qty at one place.
    PutVector(500, y);
    SQRSL(pool, x, n, k, qraux, 500, 510, 520, 0, 0, false);
    PutVector(600, y);
    SQRSL(pool, x, n, k, qraux, 600, 610, 600, 0, 0, false);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(Bits(pool[510 + i]), Bits(pool[610 + i]));
      EXPECT_EQ(Bits(pool[520 + i]), Bits(pool[600 + i]));
      EXPECT_EQ(Bits(pool[520 + i]), Bits(pool[310 + i]));  // same qty
    }
  }
}

// Random matrices: Q * R reproduces the permuted matrix, the columns of Q
// are orthonormal, Q * trans(Q) * y = y, and the least-squares residual is
// orthogonal to the columns used.
TEST_F(LinpackTest, DecompositionSatisfiesItsIdentities) {
  std::mt19937 random(77);
  std::uniform_real_distribution<float> entry(-5.0f, 5.0f);
  const std::pair<int, int> shapes[] = {{2, 2}, {5, 3}, {3, 5}, {7, 7}, {12, 4}};
  for (const auto& [n, p] : shapes) {
    SCOPED_TRACE(std::to_string(n) + "x" + std::to_string(p));
    Rows a(n, std::vector<Real>(p));
    for (auto& row : a) {
      for (Real& v : row) v = entry(random);
    }
    const int x = 1;
    const int qraux = x + n * p;
    const int work = qraux + p;
    const int y = work + p;
    const int qy = y + n;
    const int qty = qy + n;
    const int b = qty + n;
    const int rsd = b + p;
    const int q = rsd + n;  // n x n, the columns Q * e_m
    PutMatrix(x, a);
    PivotVector jpvt;
    SQRDC(pool, x, n, p, qraux, jpvt, work, true);
    const int r = std::min(n, p);

    for (int m = 1; m <= n; ++m) {
      for (int i = 1; i <= n; ++i) pool[y + i - 1] = i == m ? 1.0f : 0.0f;
      SQRSL(pool, x, n, r, qraux, y, ElementPosition(q, 1, m, n), qty, 0, 0,
            false);
    }
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        double s = 0;
        for (int k = 1; k <= n; ++k) s += double{At(q, k, i, n)} * At(q, k, j, n);
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-6 * n);
      }
    }
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= p; ++j) {
        double s = 0;
        for (int k = 1; k <= std::min(j, r); ++k) {
          s += double{At(q, i, k, n)} * At(x, k, j, n);
        }
        EXPECT_NEAR(s, a[i - 1][jpvt[j] - 1], 2e-6 * 5 * n) << i << "," << j;
      }
    }

    for (int i = 0; i < n; ++i) pool[y + i] = entry(random);
    SQRSL(pool, x, n, r, qraux, y, 0, qty, b, rsd, true);
    for (int c = 1; c <= r; ++c) {
      double s = 0;
      for (int i = 1; i <= n; ++i) {
        s += double{a[i - 1][jpvt[c] - 1]} * pool[rsd + i - 1];
      }
      EXPECT_NEAR(s, 0.0, 1e-5 * 5 * n) << c;
    }
    SQRSL(pool, x, n, r, qraux, qty, qy, rsd, 0, 0, false);  // Q * qty
    for (int i = 0; i < n; ++i) EXPECT_NEAR(pool[qy + i], pool[y + i], 1e-5 * 5);
  }
}

// ---------------------------------------------------------------- worked cases

// Just enough JSON for the reference files: objects, arrays, strings,
// numbers, true, false and null.
struct Json {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  const Json* Find(const std::string& key) const {
    for (const auto& [name, value] : members) {
      if (name == key) return &value;
    }
    return nullptr;
  }
  const Json& operator[](const std::string& key) const {
    static const Json kMissing;
    const Json* value = Find(key);
    if (value == nullptr) ADD_FAILURE() << "no member " << key;
    return value != nullptr ? *value : kMissing;
  }
  bool IsNull() const { return kind == Kind::Null; }
};

class JsonReader {
 public:
  explicit JsonReader(std::string text) : s_(std::move(text)) {}

  bool Read(Json& out) {
    const bool ok = Value(out);
    Blanks();
    return ok && i_ == s_.size();
  }

 private:
  std::string s_;
  std::size_t i_ = 0;

  void Blanks() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool Take(char c) {
    Blanks();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Word(const char* w) {
    const std::string word(w);
    if (s_.compare(i_, word.size(), word) != 0) return false;
    i_ += word.size();
    return true;
  }
  bool String(std::string& out) {
    if (!Take('"')) return false;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) ++i_;
      out += s_[i_++];
    }
    return Take('"');
  }
  bool Value(Json& out) {
    Blanks();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') {
      out.kind = Json::Kind::Object;
      ++i_;
      if (Take('}')) return true;
      do {
        std::string key;
        Json value;
        if (!String(key) || !Take(':') || !Value(value)) return false;
        out.members.emplace_back(std::move(key), std::move(value));
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      out.kind = Json::Kind::Array;
      ++i_;
      if (Take(']')) return true;
      do {
        Json value;
        if (!Value(value)) return false;
        out.items.push_back(std::move(value));
      } while (Take(','));
      return Take(']');
    }
    if (c == '"') {
      out.kind = Json::Kind::String;
      return String(out.text);
    }
    if (Word("true")) {
      out.kind = Json::Kind::Boolean;
      out.boolean = true;
      return true;
    }
    if (Word("false")) {
      out.kind = Json::Kind::Boolean;
      return true;
    }
    if (Word("null")) return true;
    char* end = nullptr;
    out.kind = Json::Kind::Number;
    out.number = std::strtod(s_.c_str() + i_, &end);
    if (end == s_.c_str() + i_) return false;
    i_ = static_cast<std::size_t>(end - s_.c_str());
    return true;
  }
};

std::vector<Json> ReferenceCases(const std::string& command) {
  const std::string path =
      std::string(QUELMAR_TEST_DATA) + "/reference/" + command + ".json";
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  Json document;
  if (!file || !JsonReader(text.str()).Read(document)) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  EXPECT_FALSE(document["cases"].items.empty()) << path;
  return document["cases"].items;
}

// Rows of decimal text, as the reference files give matrices.
Rows TextRows(const Json& rows) {
  Rows out;
  for (const Json& row : rows.items) {
    out.emplace_back();
    for (const Json& v : row.items) out.back().push_back(std::strtof(v.text.c_str(), nullptr));
  }
  return out;
}

Rows NumberRows(const Json& rows) {
  Rows out;
  for (const Json& row : rows.items) {
    out.emplace_back();
    for (const Json& v : row.items) out.back().push_back(static_cast<Real>(v.number));
  }
  return out;
}

// The refusal of the commands: 1 + rcond = 1 in double precision.
bool Refused(Real rcond) { return 1.0 + static_cast<double>(rcond) == 1.0; }

class ReferenceTest : public LinpackTest {
 protected:
  // Places an argument copy of m at the top of the free pool, below the
  // previous one, as the commands find their arguments.
  int Copy(const Rows& m, int below) {
    const int size = static_cast<int>(m.size() * m[0].size());
    const int start = below - size;
    PutMatrix(start, m);
    return start;
  }

  // |ours - reference| <= col_tol[j] * col_scale[j], column by column.
  void ExpectColumns(const Json& expect, int start, const std::string& matrix,
                     const std::string& scale, const std::string& tol) {
    const Rows reference = NumberRows(expect[matrix]);
    const int rows = static_cast<int>(reference.size());
    for (int j = 1; j <= static_cast<int>(reference[0].size()); ++j) {
      const double bound =
          expect[tol].items[j - 1].number * expect[scale].items[j - 1].number;
      for (int i = 1; i <= rows; ++i) {
        EXPECT_NEAR(At(start, i, j, rows), reference[i - 1][j - 1], bound)
            << matrix << "(" << i << "," << j << ")";
      }
    }
  }
};

TEST_F(ReferenceTest, ReduceCases) {
  for (const Json& c : ReferenceCases("reduce")) {
    SCOPED_TRACE(c["name"].text);
    const Json& expect = c["expect"];
    const Rows a = TextRows(c["A"]);
    const int n = static_cast<int>(a.size());
    const int p = static_cast<int>(a[0].size());
    const int copy = Copy(a, kPoolSize + 1);
    const int qraux = copy - p;  // z of SGECO in the same place
    const int work = qraux - p;
    PivotVector pivots;
    if (n == p) {
      Real rcond = -1;
      SGECO(pool, copy, n, pivots, rcond, qraux);
      if (!expect["rcond"].IsNull() && !expect["rcond_tol"].IsNull()) {
        EXPECT_NEAR(rcond / expect["rcond"].number, 1.0, expect["rcond_tol"].number);
      }
      Determinant det{};
      SGEDI_DET(pool, copy, n, pivots, det);
      const double ours = det[0] * std::pow(10.0, det[1]);
      const double theirs = expect["det"].items[0].number *
                            std::pow(10.0, expect["det"].items[1].number);
      EXPECT_NEAR(ours / theirs, 1.0, expect["det_tol"].number);
      EXPECT_GE(std::fabs(det[0]), 1.0f);
      EXPECT_LT(std::fabs(det[0]), 10.0f);
      PutMatrix(copy, a);  // the factors overwrote the copy
    }
    SQRDC(pool, copy, n, p, qraux, pivots, work, true);
    for (int j = 1; j <= p; ++j) {
      EXPECT_EQ(pivots[j], expect["order"].items[j - 1].number) << j;
    }
    ExpectColumns(expect, copy, "matrix", "col_scale", "col_tol");
  }
}

TEST_F(ReferenceTest, InvertCases) {
  for (const Json& c : ReferenceCases("invert")) {
    SCOPED_TRACE(c["name"].text);
    const Json& expect = c["expect"];
    const Rows a = TextRows(c["A"]);
    const int n = static_cast<int>(a.size());
    const int copy = Copy(a, kPoolSize + 1);
    const int z = copy - n;
    PivotVector pivots;
    Real rcond = -1;
    SGECO(pool, copy, n, pivots, rcond, z);
    const Json* refused = expect.Find("refused");
    EXPECT_EQ(Refused(rcond), refused != nullptr && refused->boolean) << rcond;
    if (Refused(rcond)) continue;
    SGEDI_INV(pool, copy, n, pivots, z);
    ExpectColumns(expect, copy, "matrix", "col_scale", "col_tol");
  }
}

TEST_F(ReferenceTest, SolveCases) {
  for (const Json& c : ReferenceCases("solve")) {
    SCOPED_TRACE(c["name"].text);
    const Json& expect = c["expect"];
    const Rows a = TextRows(c["A"]);
    const Rows bRows = TextRows(c["B"]);
    const int n = static_cast<int>(a.size());
    const int p = static_cast<int>(a[0].size());
    const int q = static_cast<int>(bRows[0].size());
    const bool rankGiven = c.Find("rank") != nullptr;
    const int copyA = Copy(a, kPoolSize + 1);
    const int copyB = Copy(bRows, copyA);
    const int result = 1;  // p x q
    PivotVector pivots;

    if (!rankGiven && n == p) {
      const int z = copyB - n;
      Real rcond = -1;
      SGECO(pool, copyA, n, pivots, rcond, z);
      ASSERT_FALSE(Refused(rcond));
      for (int j = 1; j <= q; ++j) {
        SGESL(pool, copyA, n, pivots, ElementPosition(copyB, 1, j, n));
      }
      for (int j = 1; j <= q; ++j) {
        for (int i = 1; i <= n; ++i) {
          pool[ElementPosition(result, i, j, p)] = At(copyB, i, j, n);
        }
      }
      ExpectColumns(expect, result, "matrix", "col_scale", "col_tol");
      continue;
    }

    const int r = rankGiven ? std::min({n, p, static_cast<int>(c["rank"].number)})
                            : std::min(n, p);
    const int qraux = copyB - p;
    const int work = qraux - p;  // used again as b
    const int qty = work - n;    // used again as rsd
    SQRDC(pool, copyA, n, p, qraux, pivots, work, true);
    const int residual = result + p * q;  // n x q
    for (int j = 1; j <= q; ++j) {
      const int y = ElementPosition(copyB, 1, j, n);
      SQRSL(pool, copyA, n, r, qraux, y, 0, qty, work, qty, true);
      for (int i = 1; i <= p; ++i) pool[ElementPosition(result, i, j, p)] = 0.0f;
      for (int i = 1; i <= r; ++i) {
        pool[ElementPosition(result, pivots[i], j, p)] = pool[work + i - 1];
      }
      for (int i = 1; i <= n; ++i) {
        Real s = 0;
        for (int col = 1; col <= p; ++col) {
          s = pool[ElementPosition(result, col, j, p)] * a[i - 1][col - 1] + s;
        }
        pool[ElementPosition(residual, i, j, n)] = pool[y + i - 1] - s;
      }
    }
    ExpectColumns(expect, result, "matrix", "col_scale", "col_tol");
    ExpectColumns(expect, residual, "residual", "res_scale", "res_tol");
  }
}

TEST_F(ReferenceTest, NullspaceCases) {
  for (const Json& c : ReferenceCases("nullspace")) {
    SCOPED_TRACE(c["name"].text);
    const Json& expect = c["expect"];
    const Rows a = TextRows(c["A"]);
    const int n = static_cast<int>(a.size());
    const int p = static_cast<int>(a[0].size());
    int r = std::min(n, p);
    if (c.Find("rank") != nullptr) r = std::min(r, static_cast<int>(c["rank"].number));
    ASSERT_LT(r, p);
    const int copy = Copy(a, kPoolSize + 1);
    const int qraux = copy - p;
    const int work = qraux - p;  // used again as b
    const int y = work - n;
    const int qty = y - n;  // used again as rsd
    const int result = 1;   // p x (p - r)
    PivotVector pivots;
    SQRDC(pool, copy, n, p, qraux, pivots, work, true);
    for (int m = r + 1; m <= p; ++m) {
      for (int i = 1; i <= n; ++i) pool[y + i - 1] = a[i - 1][pivots[m] - 1];
      SQRSL(pool, copy, n, r, qraux, y, 0, qty, work, qty, true);
      const int column = ElementPosition(result, 1, m - r, p);
      for (int i = 1; i <= p; ++i) pool[column + i - 1] = 0.0f;
      for (int i = 1; i <= r; ++i) pool[column + pivots[i] - 1] = pool[work + i - 1];
      pool[column + pivots[m] - 1] = -1.0f;
    }
    ExpectColumns(expect, result, "matrix", "col_scale", "col_tol");
  }
}

TEST_F(ReferenceTest, OrthonormalizeCases) {
  for (const Json& c : ReferenceCases("orthonormalize")) {
    SCOPED_TRACE(c["name"].text);
    const Json& expect = c["expect"];
    const Rows a = TextRows(c["A"]);
    const int n = static_cast<int>(a.size());
    const int p = static_cast<int>(a[0].size());
    int r = std::min(n, p);
    if (c.Find("rank") != nullptr) r = std::min(r, static_cast<int>(c["rank"].number));
    const int copy = Copy(a, kPoolSize + 1);
    const int qraux = copy - p;
    const int work = qraux - p;
    const int y = qraux - n;  // over work, used again as qty
    const int result = 1;     // n x r
    PivotVector pivots;
    SQRDC(pool, copy, n, p, qraux, pivots, work, true);
    for (int m = 1; m <= r; ++m) {
      for (int i = 1; i <= n; ++i) pool[y + i - 1] = i == m ? 1.0f : 0.0f;
      SQRSL(pool, copy, n, r, qraux, y, ElementPosition(result, 1, m, n), y, 0,
            0, false);
    }
    ExpectColumns(expect, result, "matrix", "col_scale", "col_tol");
  }
}

}  // namespace
}  // namespace quelmar
