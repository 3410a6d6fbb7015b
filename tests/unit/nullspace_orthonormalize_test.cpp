// Nullspace and Orthonormalize: bases from the pivoted QR decomposition
// for the stated rank.
#include <string>

#include "computing_commands_support.hpp"
#include "workspace/workspace.hpp"

namespace quelmar::computing_test {
namespace {

using NullspaceTest = ComputingTest;
using OrthonormalizeTest = ComputingTest;

// Both commands refuse with this same text; the tests below provoke it with 51 columns.
const char* const kTooManyColumns =
    "\nCommand canceled : There are too many columns for this program to "
    "handle.\n";

// With no rank stated, one row counts as rank 1, which leaves 3 - 1 = 2 basis vectors. Column 3 is
// the pivot; each vector has -1 at its own free column and a pivot entry that cancels it: 2 * -1 +
// 3 * 2/3 = 0.
TEST_F(NullspaceTest, OneRowGivesNumberedBasisVectorsInPivotOrder) {
  Store("A", {{1, 2, 3}});
  EXPECT_EQ(Run("nul a"),
            "\nBasis vector number 1:\n"
            "     0.       -1.        0.67 \n"
            "\nBasis vector number 2:\n"
            "    -1.        0.        0.33 \n"
            "\nThese basis vectors are stored as the columns of ANUL\n");
  // The display rounds to two places, so the stored thirds are compared separately, to a finer
  // tolerance.
  ExpectMatrixNear("ANUL", {{0, -1}, {-1, 0}, {2.0 / 3, 1.0 / 3}}, {1, 1},
                   1e-6);
}

// Column 3 has the largest norm; of what then remains, column 1 keeps more than column 2, so
// column 2 is free and gets the -1. Check on row 1: 0.5 - 2 + 1.5 = 0.
TEST_F(NullspaceTest, SingleVectorHasTheSingularHeader) {
  Store("A", {{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(Run("nul a n"),
            "\nThe basis vector:\n"
            "     0.5      -1.        0.5  \n"
            "\nThis basis vector is stored as the column of N\n");
  ExpectMatrixNear("N", {{0.5}, {-1}, {0.5}}, {1}, 1e-5);
}

// Row 2 is twice row 1, yet without a stated rank the command assumes full rank 2 and finds no
// free column. It does not detect the dependence itself.
TEST_F(NullspaceTest, FullRankIsTheZeroSubspaceAndStoresNothing) {
  Store("A", {{1, 2}, {2, 4}});
  // Taken before the command, to show that a run that stores nothing also leaves the free room
  // unchanged.
  const int room = WorkspaceRoom(s.workspace);
  EXPECT_EQ(Run("nul a"), "\nThe nullspace is the zero subspace.\n");
  EXPECT_EQ(Find("ANUL"), nullptr);
  EXPECT_EQ(WorkspaceRoom(s.workspace), room);
  // A stated rank at least the column count changes nothing.
  EXPECT_EQ(Run("nul 5 a"), "\nThe nullspace is the zero subspace.\n");
  EXPECT_EQ(Find("ANUL"), nullptr);
  // With the true rank the singular matrix has a basis vector.
  EXPECT_EQ(Run("nul 1 a"),
            "\nThe basis vector:\n"
            "    -1.        0.5  \n"
            "\nThis basis vector is stored as the column of ANUL\n");
}

// With rank 0 no column is a pivot, so each basis vector is a negated unit vector. No arithmetic
// touches the entries, hence the tolerance of 0.
TEST_F(NullspaceTest, RankZeroMarksEveryColumnInPivotOrder) {
  Store("A", {{1, 5, 2}, {0, 1, 1}});
  Run("nul 0 a");
  // Column norms: 1, sqrt 26, sqrt 5: pivot order 2 3 1.
  ExpectMatrixNear("ANUL", {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}, {1, 1, 1},
                   0.0);
}

// The position of the -1 entries fixes the pivot order. In the first case they stand in rows 4, 3,
// 1 and 7, so columns 2, 5 and 6 are the pivots; in the second, stated rank 2 leaves 5 - 2 = 3
// vectors.
TEST_F(NullspaceTest, References) {
  struct Case {
    const char* command;
    Rows a;
    Rows basis;
  };
  const Case cases[] = {
      {"nul a",
       {{4, -5, 7, -4, 2, -5, 5}, {5, -5, 0, 0, -8, -2, 0},
        {6, -1, 6, -4, 1, -9, 0}},
       {{0.0, 0.0, -1.0, 0.0},
        {0.3069053590297699, -0.6496163606643677, -0.24808181822299957,
         -0.9462915658950806},
        {0.0, -1.0, 0.0, 0.0},
        {-1.0, 0.0, 0.0, 0.0},
        {-0.2864450216293335, 0.5396419167518616, -0.3017902374267578,
         0.5498721599578857},
        {0.37851661443710327, -0.5345268845558167, -0.6726343035697937,
         0.166240394115448},
        {0.0, 0.0, 0.0, -1.0}}},
      {"nul 2 a",
       {{30, 6, 3000, -600, 3},
        {-90, 9, 3000, -300, 9},
        {30, -3, -1000, 100, -3},
        {-30, 3, 1000, -100, 3},
        {-40, 10, 4000, -600, 8}},
       {{-1.0, 0.0, 0.0},
        {0.0, -1.0, 0.0},
        {-0.07000000029802322, 0.003999999724328518, 0.004999999888241291},
        {-0.40000003576278687, 0.009999996982514858, 0.020000001415610313},
        {0.0, 0.0, -1.0}}},
  };
  for (const Case& c : cases) {
    // Both cases use the names A and ANUL; without clearing, a command that stored nothing could
    // be judged by the previous result.
    ClearWorkspace(s.workspace);
    Store("A", c.a);
    Run(c.command);
    ExpectMatrixNear("ANUL", c.basis,
                     std::vector<double>(c.basis[0].size(), 1.0), 3e-6);
  }
}

// A row of 51 ones has rank 1, so its nullspace is not zero and the command gets as far as the
// column limit.
TEST_F(NullspaceTest, ColumnLimitComesAfterTheZeroSubspaceTest) {
  Store("A", Rows(1, std::vector<float>(51, 1.0f)));
  EXPECT_EQ(Run("nul a"), kTooManyColumns);
  EXPECT_EQ(Find("ANUL"), nullptr);
}

// The reflection sends a pivot column to minus the sign of its leading entry times its norm, so
// (3, 4) gives R = -5 and Q = (-0.6, -0.8), while (-3, 4) gives R = 5 and Q = (-0.6, 0.8). A
// leading 0 counts as positive: (0, 2) gives (0, -1).
TEST_F(OrthonormalizeTest, StoresQuietlyTheSignedColumnsOfQ) {
  struct Case {
    const char* command;
    Rows a;
    Rows q;
  };
  const Case cases[] = {
      {"ort a", {{3}, {4}}, {{-0.6}, {-0.8}}},
      // The second column has the larger norm and is taken first.
      {"ort a", {{1, 0}, {0, 2}}, {{0, -1}, {-1, 0}}},
      // A negative leading entry keeps the sign of the column.
      {"ort a", {{-3}, {4}}, {{-0.6}, {0.8}}},
      // One row takes no reflection: the unit vector itself, whatever the
      // signs of the entries.
      {"ort a", {{-3, 5}}, {{1}}},
      {"ort a", {{2}}, {{1}}},
  };
  for (const Case& c : cases) {
    ClearWorkspace(s.workspace);
    Store("A", c.a);
    EXPECT_EQ(Run(c.command), "");
    ExpectMatrixNear("AORT", c.q, std::vector<double>(c.q[0].size(), 1.0),
                     1e-6);
  }
}

// Unlike Nullspace with a zero subspace, an empty basis is still stored here: the header keeps the
// 3 rows, with no columns and no entries.
TEST_F(OrthonormalizeTest, RankZeroStoresAMatrixWithoutColumns) {
  Store("A", {{1, 2}, {3, 4}, {5, 6}});
  EXPECT_EQ(Run("ort 0 a z"), "");
  const MatrixHeader* z = Find("Z");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->rows, 3);
  EXPECT_EQ(z->cols, 0);
  EXPECT_EQ(z->count, 0);
}

TEST_F(OrthonormalizeTest, References) {
  struct Case {
    const char* command;
    Rows a;
    Rows q;
    // Largest magnitude in each column of q. The allowed error is tol times this, so column 1 of
    // the first case may differ by 3e-6 * 0.63, about 1.9e-6.
    std::vector<double> scale;
    std::vector<double> tol;
  };
  const Case cases[] = {
      {"ort a",
       {{-1, 7, 0}, {-3, 1, -9}, {4, -7, -9}, {-9, -7, 4}, {-5, 2, -5}},
       {{0.0, -0.5701451301574707, 0.15630105137825012},
        {0.631676197052002, -0.13922607898712158, 0.35986316204071045},
        {0.631676197052002, 0.5123682618141174, -0.33605217933654785},
        {-0.2807449698448181, 0.5958235263824463, 0.689003050327301},
        {0.35093122720718384, -0.19499677419662476, 0.5083425641059875}},
       {0.631676197052002, 0.5958235263824463, 0.689003050327301},
       {3e-6, 3e-6, 3e-6}},
      {"ort 2 a",
       {{600, -7000, -12, 0},
        {200, -6000, 7, -110},
        {200, -2000, -5, 10},
        {-400, 5000, 7, 10},
        {-400, 7000, 1, 70},
        {-200, 0, 11, -70}},
       {{-0.5482823848724365, 0.43521106243133545},
        {-0.46995627880096436, -0.5716754794120789},
        {-0.15665209293365479, 0.2102290689945221},
        {0.39163023233413696, -0.22498205304145813},
        {0.5482823252677917, 0.1659703105688095},
        {0.0, -0.6011813879013062}},
       {0.5482823848724365, 0.6011813879013062},
       {3e-6, 3.17266746974812e-06}},
  };
  for (const Case& c : cases) {
    ClearWorkspace(s.workspace);
    Store("A", c.a);
    Run(c.command);
    const MatrixHeader* h = Find("AORT");
    ASSERT_NE(h, nullptr);
    // The shape must match before the loops, which index c.q with the stored matrix's bounds.
    ASSERT_EQ(h->rows, static_cast<int>(c.q.size()));
    ASSERT_EQ(h->cols, static_cast<int>(c.q[0].size()));
    for (int i = 1; i <= h->rows; ++i) {
      for (int j = 1; j <= h->cols; ++j) {
        EXPECT_NEAR(At(h, i, j), c.q[i - 1][j - 1],
                    c.tol[j - 1] * c.scale[j - 1])
            << c.command << " (" << i << "," << j << ")";
      }
    }
  }
}

// One row would give a basis of a single column, so the limit applies to the columns of the
// operand, not to those of the result.
TEST_F(OrthonormalizeTest, MoreThanFiftyColumnsIsRefused) {
  Store("A", Rows(1, std::vector<float>(51, 1.0f)));
  EXPECT_EQ(Run("ort a"), kTooManyColumns);
  EXPECT_EQ(Find("AORT"), nullptr);
}

}  // namespace
}  // namespace quelmar::computing_test
