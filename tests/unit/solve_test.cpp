// Solve on its two paths: the LU path for a square matrix without a rank,
// the least-squares path with recomputed residuals for everything else.
#include <cmath>
#include <string>

#include "computing_commands_support.hpp"
#include "workspace/workspace.hpp"

namespace quelmar::computing_test {
namespace {

using SolveTest = ComputingTest;

// b - A x in double precision, for the residual lines.
std::vector<double> Residual(const Rows& a, const std::vector<double>& x,
                             const std::vector<double>& b) {
  // The copy of b means that an empty x gives b back unchanged. b needs at least as many entries
  // as a has rows, or the writes below run past its end.
  std::vector<double> r(b);
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The length of x bounds the loop, so each row of a needs at least that many entries. The
    // float entries are promoted, which keeps the subtraction in double.
    for (std::size_t c = 0; c < x.size(); ++c) r[i] -= a[i][c] * x[c];
  }
  return r;
}

// How far a value printed with two decimals (or three significant digits
// in the exponent form) may lie from the value itself.
double PrintedTolerance(double v) { return 5e-3 + 5e-3 * std::fabs(v); }

TEST_F(SolveTest, SquareWithoutRankTakesTheLUPath) {
  // The solution is exact in two decimals: 2 * 0.8 + 1.4 = 3 and 0.8 + 3 * 1.4 = 5.
  Store("A", {{2, 1}, {1, 3}});
  Store("B", {{3}, {5}});
  // The whole text is compared, so a residual block, which only the other path prints, would fail
  // here. Without a name in the command the result goes to BSOL.
  EXPECT_EQ(Run("sol a b"),
            "\nThe solution:\n"
            "     0.8       1.4  \n"
            "\nThis solution is stored as the column of BSOL\n");
  ExpectMatrixNear("BSOL", {{0.8}, {1.4}}, {1, 1}, 1e-6);
}

TEST_F(SolveTest, StatedRankTakesTheLeastSquaresPath) {
  Store("A", {{2, 1}, {1, 3}});
  Store("B", {{3}, {5}});
  // Rank 2 is the full rank of A, so the answer must equal the one of the LU path. The last
  // operand replaces the default name BSOL.
  const std::string text = Run("sol 2 a b x");
  const std::vector<std::string> lines = Lines(text);
  // The lines are indexed up to 7 below, so a wrong count has to end the test here.
  ASSERT_EQ(lines.size(), 8u) << text;
  EXPECT_EQ(lines[1], "The solution:");
  EXPECT_EQ(lines[2], "     0.8       1.4  ");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "The residual:");
  const std::vector<double> residual = NumbersOf(lines[5]);
  ASSERT_EQ(residual.size(), 2u);
  // Rounding may leave a tiny number instead of a zero, so this line is compared as numbers and
  // not as text.
  EXPECT_NEAR(residual[0], 0.0, 1e-5);
  EXPECT_NEAR(residual[1], 0.0, 1e-5);
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "This solution is stored as the column of X");
  ExpectMatrixNear("X", {{0.8}, {1.4}}, {1, 1}, 1e-6);
}

TEST_F(SolveTest, LeastSquaresExactOutput) {
  // Two rows and one column are not square, so no rank is needed to get least squares. The best
  // single value for 1 and 3 is their mean 2, with residuals 1 - 2 = -1 and 3 - 2 = 1.
  Store("A", {{1}, {1}});
  Store("B", {{1}, {3}});
  EXPECT_EQ(Run("sol a b"),
            "\nThe solution:\n"
            "     2.   \n"
            "\nThe residual:\n"
            "    -1.        1.   \n"
            "\nThis solution is stored as the column of BSOL\n");
}

TEST_F(SolveTest, BasicSolutionUsesOnlyTheFirstPivotColumns) {
  struct Case {
    Rows a;
    Rows b;
    const char* command;
    // One entry for each column of a, with zeros for the columns that are not used.
    std::vector<double> solution;
  };
  const Case cases[] = {
      // The first column wins the tie of norms; the second is not used.
      {{{1, 1}, {1, 1}}, {{2}, {2}}, "sol 1 a b", {2, 0}},
      // One row: the column of largest magnitude carries the solution.
      {{{1, -5, 2}}, {{10}}, "sol a b", {0, -2, 0}},
      // Rank 0: the solution is zero and the residual is B itself.
      {{{2, 1}, {1, 3}}, {{3}, {5}}, "sol 0 a b", {0, 0}},
  };
  for (const Case& c : cases) {
    // Starting from an empty workspace, the BSOL found below must come from this case and not from
    // the one before.
    ClearWorkspace(s.workspace);
    Store("A", c.a);
    Store("B", c.b);
    const std::string text = Run(c.command);
    const std::vector<double> x = NumbersAfter(text, "The solution:");
    ASSERT_EQ(x.size(), c.solution.size()) << c.command;
    std::vector<double> b;
    for (const auto& row : c.b) b.push_back(row[0]);
    // The expected residual follows from the expected solution: for one row it is 10 - (-5) * (-2)
    // = 0, for rank 0 it is (3, 5).
    const std::vector<double> expect = Residual(c.a, c.solution, b);
    const std::vector<double> r = NumbersAfter(text, "The residual:");
    ASSERT_EQ(r.size(), expect.size()) << c.command;
    const MatrixHeader* h = Find("BSOL");
    ASSERT_NE(h, nullptr);
    for (std::size_t i = 0; i < x.size(); ++i) {
      // The stored and the printed solution are checked separately. At counts from 1, the vectors
      // from 0. The printed values can meet 1e-6 because these solutions are whole numbers.
      EXPECT_NEAR(At(h, static_cast<int>(i) + 1, 1), c.solution[i], 1e-6)
          << c.command;
      EXPECT_NEAR(x[i], c.solution[i], 1e-6) << c.command;
    }
    // The residual has one entry per row and the solution one per column, 1 against 3 in the
    // second case, so they need separate loops.
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_NEAR(r[i], expect[i], 1e-5) << c.command;
    }
  }
}

TEST_F(SolveTest, SeveralColumnsGetNumberedHeaders) {
  Store("A", {{2, 1}, {1, 3}});
  // Columns 2 and 3 of B are columns 1 and 2 of A, so their solutions are the unit vectors (1, 0)
  // and (0, 1).
  Store("B", {{3, 2, 1}, {5, 1, 3}});
  const std::string lu = Run("sol a b");
  EXPECT_EQ(lu,
            "\nColumn 1 of the solution:\n"
            "     0.8       1.4  \n"
            "\nColumn 2 of the solution:\n"
            "     1.        0.   \n"
            "\nColumn 3 of the solution:\n"
            "     0.        1.   \n"
            "\nThese solutions are stored as the columns of BSOL\n");
  // With the three-column BSOL gone, the matrix checked at the end can only come from the second
  // run.
  Run("delete bsol");
  ASSERT_EQ(Find("BSOL"), nullptr);

  // The selection takes columns 2 and 3 of B, yet the headers count from 1 again.
  const std::vector<std::string> qr = Lines(Run("sol 2 a b(,2-3)"));
  std::vector<std::string> headers;
  for (const std::string& line : qr) {
    // Searching backwards from position 0 can only match at the start of the line. Number lines
    // are dropped, since residuals near zero have no fixed text.
    if (line.rfind("Column ", 0) == 0 || line.rfind("These", 0) == 0) {
      headers.push_back(line);
    }
  }
  EXPECT_EQ(headers, (std::vector<std::string>{
                         "Column 1 of the solution:",
                         "Column 1 of the residual:",
                         "Column 2 of the solution:",
                         "Column 2 of the residual:",
                         "These solutions are stored as the columns of BSOL"}));
  ExpectMatrixNear("BSOL", {{1, 0}, {0, 1}}, {1, 1}, 1e-6);
}

TEST_F(SolveTest, SingularSquareIsRefusedAndNothingStored) {
  // Row 2 is twice row 1, in A and in B alike. The system therefore has solutions, and the refusal
  // depends on the matrix alone.
  Store("A", {{1, 2}, {2, 4}});
  Store("B", {{1}, {2}});
  EXPECT_EQ(Run("sol a b"),
            "\nCommand canceled : The reciprocal condition number is too "
            "close to zero.\n");
  EXPECT_EQ(Find("BSOL"), nullptr);
  // With a rank the same matrix is solved by least squares.
  const std::vector<double> x = NumbersAfter(Run("sol 1 a b"), "The solution:");
  // Column 2 has the larger norm, so it alone carries the solution: (2 * 1 + 4 * 2) / (4 + 16) =
  // 0.5.
  ASSERT_EQ(x.size(), 2u);
  EXPECT_NEAR(x[0], 0.0, 1e-6);
  EXPECT_NEAR(x[1], 0.5, 1e-6);
}

TEST_F(SolveTest, LUReference) {
  Store("A", {{6, 1, 5, -9}, {-4, -6, -5, -2}, {-8, 7, 1, 9}, {-7, -5, 5, -4}});
  Store("B", {{5}, {3}, {-6}, {-2}});
  Run("sol a b");
  // Row 1 confirms the values: -0.0514 + 0.4191 - 3.6418 + 8.2741 = 5. The scale passed along is
  // the largest magnitude in the solution.
  ExpectMatrixNear("BSOL",
                   {{-0.008571267127990723},
                    {0.41912078857421875},
                    {-0.7283515334129333},
                    {-0.9193404912948608}},
                   {0.9193404912948608}, 3e-6);
}

struct LeastSquaresReference {
  const char* command;
  Rows a;
  Rows b;
  Rows solution;
  double solutionScale;
  double solutionTol;
  std::vector<double> residual;
  // The largest sum of |b| and the |a * x| terms over the rows. In the first case row 4 gives 9 +
  // 0.4186 + 2.7257 + 1.1612 = 13.3055. Rounding errors grow with these terms, not with the
  // residual left after they cancel.
  double residualScale;
};

TEST_F(SolveTest, LeastSquaresReferences) {
  // In the second case rank 2 leaves columns 1 and 2 at zero. Its last row is all zeros, so that
  // residual is the 1 from B.
  const LeastSquaresReference cases[] = {
      {"sol a b",
       {{7, -2, -7}, {2, 3, -9}, {-5, -3, -1}, {7, 4, 5}, {2, -6, -9},
        {-9, 2, -8}},
       {{-3}, {-1}, {3}, {9}, {-5}, {2}},
       {{-0.059800855815410614}, {0.6814253330230713}, {0.23224645853042603}},
       0.6814253330230713,
       3e-6,
       {0.407181978225708, -0.834456205368042, 4.977518081665039,
        5.531672477722168, 1.2983717918395996, 1.9569132328033447},
       13.30553961545229},
      {"sol 2 a b",
       {{-5, 90, -10000, 800},
        {3, -50, 6000, -500},
        {-3, 50, -6000, 500},
        {0, -40, 0, 200},
        {-1, 50, -2000, 0},
        {0, 0, 0, 0}},
       {{9}, {6}, {1}, {7}, {5}, {1}},
       {{0.0}, {0.0}, {0.00023972605413291603}, {0.008013698272407055}},
       0.008013698272407055,
       3e-6,
       {4.986301422119141, 8.568492889404297, -1.5684928894042969,
        5.3972601890563965, 5.479452133178711, 1.0},
       17.808219159254804},
  };
  for (const LeastSquaresReference& c : cases) {
    ClearWorkspace(s.workspace);
    Store("A", c.a);
    Store("B", c.b);
    const std::string text = Run(c.command);
    ExpectMatrixNear("BSOL", c.solution, {c.solutionScale}, c.solutionTol);
    const std::vector<double> r = NumbersAfter(text, "The residual:");
    ASSERT_EQ(r.size(), c.residual.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
      // Two errors add up: the rounding of the printed text and that of the computation. For
      // 5.5317 the first allows about 0.033, the second only 0.00004.
      EXPECT_NEAR(r[i], c.residual[i],
                  PrintedTolerance(c.residual[i]) + 3e-6 * c.residualScale)
          << c.command << " residual " << i + 1;
    }
  }
}

TEST_F(SolveTest, ResidualIsRecomputedFromTheStoredSelection) {
  // The column of nines lies outside the selection and would change both the solution and the
  // residual if it were used.
  const Rows a = {{1, 2, 9}, {3, 1, 9}, {1, 1, 9}};
  Store("A", a);
  Store("B", {{1}, {2}, {4}});
  const std::string text = Run("sol a(,1-2) b");
  const std::vector<double> x = NumbersAfter(text, "The solution:");
  ASSERT_EQ(x.size(), 2u);
  const MatrixHeader* h = Find("BSOL");
  ASSERT_NE(h, nullptr);
  // The stored entries are used because the printed ones are rounded. They are near 0.6 and
  // 0.7333.
  const std::vector<double> stored = {At(h, 1, 1), At(h, 2, 1)};
  const Rows selected = {{1, 2}, {3, 1}, {1, 1}};
  // The result is about (-1.0667, -0.5333, 2.6667). Against column 1 this gives -1.0667 - 1.6 +
  // 2.6667 = 0.
  const std::vector<double> expect = Residual(selected, stored, {1, 2, 4});
  const std::vector<double> r = NumbersAfter(text, "The residual:");
  ASSERT_EQ(r.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(r[i], expect[i], PrintedTolerance(expect[i]));
  }
  // The least-squares residual is orthogonal to the columns used.
  EXPECT_NEAR(expect[0] * 1 + expect[1] * 3 + expect[2] * 1, 0.0, 1e-5);
  EXPECT_NEAR(expect[0] * 2 + expect[1] * 1 + expect[2] * 1, 0.0, 1e-5);
}

TEST_F(SolveTest, MoreThanFiftyColumnsIsRefused) {
  // One row of 51 columns is just past fifty and takes only 51 entries.
  Store("A", Rows(1, std::vector<float>(51, 1.0f)));
  Store("B", {{1}});
  EXPECT_EQ(Run("sol a b"),
            "\nCommand canceled : There are too many columns for this program "
            "to handle.\n");
  EXPECT_EQ(Find("BSOL"), nullptr);
}

// A rank-0 Orthonormalize leaves a matrix without columns, which can be
// named like any other. Solved with it, the solution has no entries and
// the residual is the column of B itself: there is no coefficient to
// subtract.
TEST_F(SolveTest, WithoutColumnsLeavesTheRightHandSideAsResidual) {
  Store("D", {{1, 0}, {0, 2}});
  Store("B", {{1, 3}, {2, 4}});
  // D only supplies the two rows that have to match B; its values do not matter at rank 0.
  ASSERT_EQ(Run("ort 0 d z"), "");
  const MatrixHeader* z = Find("Z");
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(z->cols, 0);

  // The empty line after each solution header is the solution itself, printed without numbers.
  const std::string residuals =
      "\nColumn 1 of the solution:\n"
      "\n"
      "\nColumn 1 of the residual:\n"
      "     1.        2.   \n"
      "\nColumn 2 of the solution:\n"
      "\n"
      "\nColumn 2 of the residual:\n"
      "     3.        4.   \n"
      "\nThese solutions are stored as the columns of ";
  EXPECT_EQ(Run("sol z b x"), residuals + "X\n");
  // A stated rank of 1 exceeds the number of columns, yet the result must be the same as without a
  // rank.
  EXPECT_EQ(Run("sol 1 z b y"), residuals + "Y\n");
  // B's stored entries are untouched.
  const MatrixHeader* b = Find("B");
  // Exact comparison is right here, because entries nobody wrote to cannot have been rounded.
  EXPECT_EQ(At(b, 1, 1), 1.0f);
  EXPECT_EQ(At(b, 2, 1), 2.0f);
}

}  // namespace
}  // namespace quelmar::computing_test
