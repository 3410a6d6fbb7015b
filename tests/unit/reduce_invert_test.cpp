// Reduce and Invert, and the frame they share with the other computing
// commands: the column limit, the room asked for and the withdrawn result.
#include <cmath>
#include <limits>
#include <string>

#include "computing_commands_support.hpp"
#include "workspace/workspace.hpp"

namespace quelmar::computing_test {
namespace {

using ReduceTest = ComputingTest;
using InvertTest = ComputingTest;

// The refusal texts are compared with the whole output of a command, so a refused command must
// print this and nothing else.
const char* const kTooManyColumns =
    "\nCommand canceled : There are too many columns for this program to "
    "handle.\n";
const char* const kSingular =
    "\nCommand canceled : The reciprocal condition number is too close to "
    "zero.\n";
const char* const kFull =
    "\nCommand canceled : The workspace is full; delete some matrices.\n";

// Column 2 is the longer one and goes first, giving (0 1; 2 0). Its column (0, 2) divided by the
// norm 2 is (0, 1), and 1 added on the diagonal makes the vector (1, 1). Reflection turns the
// other column (1, 0) into (0, -1). One swap and one reflection cancel in sign, so the determinant
// is (-2)(-1) = 2. The exact reciprocal condition in the 1-norm is 0.5; the 0.6 shown is an
// estimate.
TEST_F(ReduceTest, DiagonalShowsEstimateDeterminantOrderAndR) {
  Store("A", {{1, 0}, {0, 2}});
  EXPECT_EQ(Run("red a"),
            "\nR-condition =  6.000000000E-01  Determinant =  2.00E0\n"
            "\nA, with columns rearranged in the order 2 1, is row equivalent "
            "to:\n"
            "\n    -2.        0.  \n"
            "              -1.  \n");
  const MatrixHeader* r = Find("ARED");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, MatrixKind::Reduced);
  EXPECT_EQ(r->sourceName.Trimmed(), "A");
  EXPECT_EQ(r->rows, 2);
  EXPECT_EQ(r->cols, 2);
  EXPECT_EQ(At(r, 1, 1), -2.0f);
  EXPECT_EQ(At(r, 1, 2), 0.0f);
  EXPECT_EQ(At(r, 2, 2), -1.0f);
  // Below the diagonal: the Householder vector of the first step.
  EXPECT_EQ(At(r, 2, 1), 1.0f);
}

// The second row is twice the first, so the last diagonal entry of R vanishes. The output opens
// with an empty line, which puts the condition line at index 1. Reduce still stores its result,
// while Invert refuses this same matrix.
TEST_F(ReduceTest, SingularSquareShowsZeroEstimateAndUnsignedZeroMantissa) {
  Store("S", {{1, 2}, {2, 4}});
  const std::string text = Run("red s");
  EXPECT_EQ(Lines(text).at(1),
            "R-condition =  0.000000000E+00  Determinant =  0.00E0");
  EXPECT_NE(Find("SRED"), nullptr);
}

TEST_F(ReduceTest, SquareCaseMatchesTheReference) {
  Store("A", {{9, 1, -8, 4}, {8, 1, -4, 7}, {-8, -7, 0, 5}, {0, 4, 3, -9}});
  const std::string text = Run("red a m");
  const std::vector<std::string> lines = Lines(text);
  ASSERT_GE(lines.size(), 4u);
  const std::string& line = lines[1];
  ASSERT_EQ(line.substr(0, 14), "R-condition = ");
  EXPECT_NEAR(std::stod(line.substr(14, 16)), 0.009836237877607346,
              3e-6 * 0.009836237877607346);
  ASSERT_EQ(line.substr(30, 16), "  Determinant = ");
  // The diagonal of R multiplies to about -230. The order 1 4 3 2 is one swap and four rows take
  // three reflections, four sign changes in all, so the sign stands.
  EXPECT_EQ(line.substr(46), "-2.30E2");
  EXPECT_EQ(lines[3],
            "A, with columns rearranged in the order 1 4 3 2, is row "
            "equivalent to:");
  // Column 1 is (9, 8, -8, 0) with norm sqrt(209) = 14.4568; the first entry is its negative, and
  // 8 / 14.4568 = 0.55337 stands below it. The list after the matrix holds the largest absolute
  // value of each expected column.
  ExpectMatrixNear(
      "M",
      {{-14.456831932067871, -3.596914768218994, 7.193831443786621,
        -5.049515724182129},
       {0.5533716082572937, -12.57227897644043, 4.86184024810791,
        6.21706485748291},
       {-0.5533716082572937, 0.6037842035293579, 3.6893529891967773,
        1.6531319618225098},
       {0.0, -0.7158606648445129, -0.2845074534416199, -0.34299710392951965}},
      {14.456831932067871, 12.57227897644043, 7.193831443786621,
       6.21706485748291},
      3e-6);
}

TEST_F(ReduceTest, ExactlySingularReferenceIsReducedLikeAnyOther) {
  Store("A", {{4, 16, 6, -12}, {-5, -9, -5, 5}, {0, -16, -2, 14},
              {2, 10, 4, -8}});
  const std::vector<std::string> lines = Lines(Run("red a"));
  ASSERT_GE(lines.size(), 4u);
  // Column 4 starts out longer than column 1, 429 against 45 in squared length, but the first step
  // leaves 429 - 20.55^2 = 6.7 of it and 45 - 4.90^2 = 21.0 of column 1. Column 1 therefore goes
  // second: the choice rests on what remains, not on the original lengths.
  EXPECT_EQ(lines[3],
            "A, with columns rearranged in the order 2 1 3 4, is row "
            "equivalent to:");
  ExpectMatrixNear(
      "ARED",
      {{-26.324893951416016, -4.900304794311523, -8.09119987487793,
        20.550888061523438},
       {-0.3418816924095154, 4.58115816116333, 3.78739333152771,
        2.555168628692627},
       {-0.6077896952629089, -0.7344355583190918, -1.090008020401001,
        0.36333537101745605},
       {0.3798685669898987, 0.02245137467980385, 0.6863943934440613,
        -1.8924474716186523e-06}},
      {26.324893951416016, 4.900304794311523, 8.09119987487793,
       20.550888061523438},
      3e-6);
}

TEST_F(ReduceTest, WideMatrixHasNoConditionLineAndListsEveryColumn) {
  Store("W", {{1, 8, 8, -2, -2, -1, 3},
              {-1, -8, -4, -2, 5, 5, -6},
              {9, -1, 9, 6, -2, -6, 2}});
  const std::string text = Run("red w");
  EXPECT_EQ(text.find("R-condition"), std::string::npos);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "");
  // Without the condition line this sentence moves up from index 3 to index 1. Three rows allow
  // three pivots: column 3 swaps with 1, column 2 stays, and column 6 swaps with the 1 now in
  // third place. The other columns keep the places the swaps gave them.
  EXPECT_EQ(lines[1],
            "W, with columns rearranged in the order 3 2 6 4 5 1 7, is row "
            "equivalent to:");
  ExpectMatrixNear(
      "WRED",
      {{-12.688577651977539, -6.856561660766602, 6.462506294250488,
        -3.625308036804199, 4.255796432495117, -7.329427719116211,
        -5.201529502868652},
       {-0.3152441680431366, 9.054698944091797, 0.25517749786376953,
        -3.4078593254089355, -2.741105079650879, -4.777040481567383,
        3.791998863220215},
       {0.7092993855476379, 0.8242064118385315, -4.491203784942627,
        4.386756896972656, -2.715611696243286, 2.5415332317352295,
        2.75042724609375}},
      {12.688577651977539, 9.054698944091797, 6.462506294250488,
       4.386756896972656, 4.255796432495117, 7.329427719116211,
       5.201529502868652},
      3e-6);
}

TEST_F(ReduceTest, SelectionIsNamedWithItsRangesAndReadFromTheStoredMatrix) {
  Store("A", {{1, 4, 2}, {0, 1, 3}, {7, 7, 7}});
  const std::vector<std::string> lines = Lines(Run("red a(1-2,2-3)"));
  // The selected block is (4 2; 1 3), with determinant 10.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1].substr(30), "  Determinant =  1.00E1");
  // The order counts columns within the selection, so 1 2 stands for columns 2 and 3 of A. There
  // is no swap because (4, 1) has squared length 17 and (2, 3) only 13.
  EXPECT_EQ(lines[3],
            "A(1-2,2-3), with columns rearranged in the order 1 2, is row "
            "equivalent to:");
  const MatrixHeader* r = Find("ARED");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rows, 2);
  EXPECT_EQ(r->cols, 2);
  EXPECT_FLOAT_EQ(At(r, 1, 1), -std::sqrt(17.0f));
}

TEST_F(ReduceTest, ColumnLimitIsFifty) {
  Rows wide(2, std::vector<float>(50, 1.0f));
  wide[1][49] = 3.0f;
  Store("A", wide);
  Run("red a");
  const MatrixHeader* r = Find("ARED");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->cols, 50);

  Store("B", Rows(1, std::vector<float>(51, 1.0f)));
  // Taken after B is stored, so an unchanged value below shows that the refused command kept no
  // entries.
  const int room = WorkspaceRoom(s.workspace);
  EXPECT_EQ(Run("red b"), kTooManyColumns);
  EXPECT_EQ(Find("BRED"), nullptr);
  EXPECT_EQ(WorkspaceRoom(s.workspace), room);
}

TEST_F(InvertTest, MatchesTheReference) {
  Store("A", {{-5, 5, -6, 2}, {-5, 4, -9, -1}, {-9, -3, 4, -4}, {4, -4, 2, 5}});
  EXPECT_EQ(Run("inv a"), "");
  ExpectMatrixNear(
      "AINV",
      {{-0.08534232527017593, 0.012536155991256237, -0.08437801897525787,
        -0.030858250334858894},
       {0.17695273458957672, -0.18418514728546143, -0.06798455864191055,
        -0.16200578212738037},
       {0.10752171277999878, -0.1909354031085968, 0.015911277383565903,
        -0.06846673786640167},
       {0.16682738065719604, -0.08100288361310959, 0.006750237196683884,
        0.12246866524219513}},
      {0.17695273458957672, 0.1909354031085968, 0.08437801897525787,
       0.16200578212738037},
      3e-6);
}

TEST_F(InvertTest, SingularFactorsAreRefusedAndTheResultWithdrawn) {
  // In the second matrix, 4 times the sum of rows 1 and 2 equals 3 times row 4 less twice row 3,
  // both (24, 24, 0, 0), so it is singular although no row is a multiple of another.
  const Rows cases[] = {
      {{1, 2}, {2, 4}},
      {{-2, 2, -2, -2}, {8, 4, 2, 2}, {-4, -2, -1, 0}, {0, 4, -2, 0}},
  };
  for (const Rows& a : cases) {
    ClearWorkspace(s.workspace);
    Store("A", a);
    const int room = WorkspaceRoom(s.workspace);
    const Int16 firstFree = s.workspace.firstFree;
    EXPECT_EQ(Run("inv a"), kSingular);
    EXPECT_EQ(Find("AINV"), nullptr);
    EXPECT_EQ(s.workspace.newest, Find("A"));
    // firstFree moves on by 4 entries in the first case and 16 in the second while the room stays
    // the same, so the room counts the hole as free.
    EXPECT_EQ(WorkspaceRoom(s.workspace), room);
    // The reserved entries stay behind as a hole.
    EXPECT_EQ(s.workspace.firstFree, firstFree + a.size() * a.size());
  }
}

TEST_F(InvertTest, TinyButNonZeroEstimateIsCarriedOut) {
  // 1 + 1e-12 still differs from 1 in double precision; in single precision it would round to 1
  // and the matrix would be refused.
  Store("A", {{1, 0}, {0, 1e-12f}});
  EXPECT_EQ(Run("inv a b"), "");
  const MatrixHeader* b = Find("B");
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(At(b, 1, 1), 1.0f);
  EXPECT_FLOAT_EQ(At(b, 2, 2), 1e12f);
  EXPECT_EQ(At(b, 1, 2), 0.0f);
  EXPECT_EQ(At(b, 2, 1), 0.0f);
}

// The estimate of diag(1, t) is t. Its factors are refused exactly when
// 1 + t rounds to 1 in double precision, that is for t below about
// 1.1e-16: a test in single precision would refuse both values below, a
// test for an exact zero neither.
TEST_F(InvertTest, SingularityIsDecidedByOnePlusEstimateInDouble) {
  struct Case {
    float t;
    bool refused;
  };
  // Doubles just above 1 are about 2.2e-16 apart: 1 + 5e-17 rounds back to 1, while 1 + 3e-16
  // rounds to the next double.
  const Case cases[] = {{5e-17f, true}, {3e-16f, false}};
  const std::string refusal =
      "\nCommand canceled : The reciprocal condition number is too close to "
      "zero.\n";
  for (const Case& c : cases) {
    ClearWorkspace(s.workspace);
    Store("A", {{1, 0}, {0, c.t}});
    Store("B", {{1}, {1}});
    const std::string invert = Run("inv a");
    const std::string solve = Run("sol a b");
    if (c.refused) {
      EXPECT_EQ(invert, refusal) << c.t;
      EXPECT_EQ(solve, refusal) << c.t;
      EXPECT_EQ(Find("AINV"), nullptr) << c.t;
      EXPECT_EQ(Find("BSOL"), nullptr) << c.t;
    } else {
      EXPECT_EQ(invert, "") << c.t;
      ExpectMatrixNear("AINV", {{1, 0}, {0, 1 / c.t}}, {1, 1 / c.t}, 1e-6);
      EXPECT_EQ(Lines(solve).at(1), "The solution:") << c.t;
      ExpectMatrixNear("BSOL", {{1}, {1 / c.t}}, {1 / c.t}, 1e-6);
    }
  }
}

// Infinite or NaN entries give a NaN estimate, which Reduce shows and
// carries on with; Invert and Solve refuse such factors as they refuse
// singular ones, instead of storing NaNs.
TEST_F(InvertTest, NaNEstimateIsRefusedByInvertAndSolve) {
  const float inf = std::numeric_limits<float>::infinity();
  const Rows cases[] = {
      {{inf, inf}, {2e-36f, -inf}},  // 20 times (3e37 3e37; 1e-37 -3e37)
      {{std::nanf(""), 1}, {1, 1}},
  };
  for (const Rows& a : cases) {
    ClearWorkspace(s.workspace);
    Store("A", a);
    Store("B", {{1}, {1}});
    ASSERT_EQ(Lines(Run("red a")).at(1).substr(0, 30),
              "R-condition =              NaN");
    // Comparing 1 + NaN with 1 for equality gives false, so that test alone would let these
    // factors through.
    EXPECT_EQ(Run("inv a"), kSingular);
    EXPECT_EQ(Run("sol a b"), kSingular);
    EXPECT_EQ(Find("AINV"), nullptr);
    EXPECT_EQ(Find("BSOL"), nullptr);
    // Reduce stored its result despite the NaN, and the two refusals left nothing newer behind.
    EXPECT_EQ(s.workspace.newest, Find("ARED"));
  }
}

class InvertRoomTest : public ComputingTest {
 protected:
  // A workspace in which, after the copy of the 2 x 2 argument, exactly
  // `free` entries remain free.
  void FillToLeave(int free) {
    Store("A", {{4, 7}, {2, 6}});
    // Sets aside 4 entries for A and 4 for the copy a command makes of it; F takes the rest as a
    // single column.
    const int filler = kPoolSize - 4 - 4 - free;
    Store("F", Rows(filler, std::vector<float>(1, 0.0f)));
  }
};

TEST_F(InvertRoomTest, NeedsOnlyTheOrderBesideItsCopy) {
  FillToLeave(2);
  // Reduce would need room for a separate result.
  EXPECT_EQ(Run("red a"), kFull);
  EXPECT_EQ(Find("ARED"), nullptr);
  // This also shows that the refused Reduce gave its copy back, or the room would be too small
  // here. The order is 2, so Invert uses the last 2 free entries beside its copy.
  EXPECT_EQ(Run("inv a"), "");
  ExpectMatrixNear("AINV", {{0.6, -0.7}, {-0.2, 0.4}}, {1, 1}, 1e-6);
  // The stored argument is untouched.
  const MatrixHeader* a = Find("A");
  EXPECT_EQ(At(a, 1, 2), 7.0f);
  EXPECT_EQ(At(a, 2, 1), 2.0f);
}

TEST_F(InvertRoomTest, OneEntryShortOfTheOrderIsFull) {
  // One free entry against an order of 2 is the nearest miss to the case above.
  FillToLeave(1);
  EXPECT_EQ(Run("inv a"), kFull);
  EXPECT_EQ(Find("AINV"), nullptr);
}

}  // namespace
}  // namespace quelmar::computing_test
