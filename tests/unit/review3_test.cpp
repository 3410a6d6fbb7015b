// Computing commands on matrices without columns: a rank-0 Orthonormalize
// leaves one behind, and it can be named as an argument like any other.
#include <string>

#include "computing_commands_support.hpp"
#include "workspace/workspace.hpp"

namespace quelmar::computing_test {
namespace {

class NoColumnsTest : public ComputingTest {
 protected:
  // Solve of such a matrix stores a result without rows, which the
  // workspace check does not accept; only the output is compared here.
  std::string RunUnchecked(const std::string& typed) {
    in.clear();
    in.str(typed + "\n");
    out.str("");
    s.console.inputEnded = false;
    GetCommand(s);
    ExecuteCommand(s);
    return out.str().substr(std::string("\nCommand: ").size());
  }
};

// The solution has no entries and the residual is the column of B itself:
// there is no coefficient to subtract.
TEST_F(NoColumnsTest, SolveLeavesTheRightHandSideAsResidual) {
  Store("D", {{1, 0}, {0, 2}});
  Store("B", {{1, 3}, {2, 4}});
  ASSERT_EQ(Run("ort 0 d z"), "");
  const MatrixHeader* z = Find("Z");
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(z->cols, 0);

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
  EXPECT_EQ(RunUnchecked("sol z b x"), residuals + "X\n");
  EXPECT_EQ(RunUnchecked("sol 1 z b y"), residuals + "Y\n");
  // B's stored entries are untouched.
  const MatrixHeader* b = Find("B");
  EXPECT_EQ(At(b, 1, 1), 1.0f);
  EXPECT_EQ(At(b, 2, 1), 2.0f);
}

// The estimate of diag(1, t) is t. Its factors are refused exactly when
// 1 + t rounds to 1 in double precision, that is for t below about
// 1.1e-16: a test in single precision would refuse both values below, a
// test for an exact zero neither.
TEST_F(ComputingTest, SingularityIsDecidedByOnePlusEstimateInDouble) {
  struct Case {
    float t;
    bool refused;
  };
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

}  // namespace
}  // namespace quelmar::computing_test
