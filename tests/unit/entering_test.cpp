// Change on matrices that are not plain: the stored kind, source name and
// the eigenvalue columns must come through the entry dialog untouched.
#include <gtest/gtest.h>

#include <string>

#include "support/typed_session.hpp"

namespace quelmar {
namespace {

class EnteringTest : public TypedSessionTest {
 protected:
  // Reads one command with its answers and runs it; returns the output.
  std::string Run(const std::string& typed) { return RunCommand(typed); }
};

TEST_F(EnteringTest, ChangeOfEigenvectorsKeepsTheEigenvalueColumns) {
  // Two real eigenvalues 3 and -4: columns 3 and 4 hold their parts.
  MatrixHeader* e = StoreIndexed("E", 2, 4, MatrixKind::Eigenvectors, "A");
  At(e, 1, 3) = 3.0f;
  At(e, 2, 3) = -4.0f;
  At(e, 1, 4) = 0.0f;
  At(e, 2, 4) = 0.0f;
  const std::string output = Run("change e\nc\n1\n2\n\n4\n");
  // Only the two eigenvector columns are asked for, by columns.
  EXPECT_EQ(output,
            "\nCommand: Change the entries in E(1-2,1-2)\n"
            "\nBy rows or by columns? <ROWS> \n"
            "Entry ( 1, 1): <    11.  > Entry ( 2, 1): <    21.  > "
            "Entry ( 1, 2): <    12.  > Entry ( 2, 2): <    22.  > ");
  EXPECT_EQ(At(e, 1, 1), 1.0f);
  EXPECT_EQ(At(e, 2, 1), 2.0f);
  EXPECT_EQ(At(e, 1, 2), 12.0f);
  EXPECT_EQ(At(e, 2, 2), 4.0f);
  EXPECT_EQ(At(e, 1, 3), 3.0f);
  EXPECT_EQ(At(e, 2, 3), -4.0f);
  EXPECT_EQ(At(e, 1, 4), 0.0f);
  EXPECT_EQ(At(e, 2, 4), 0.0f);
  EXPECT_EQ(e->kind, MatrixKind::Eigenvectors);
  EXPECT_EQ(e->sourceName, MatrixName("A"));
  EXPECT_EQ(e->cols, 4);
}

TEST_F(EnteringTest, ChangeOfAReducedMatrixKeepsItsKind) {
  MatrixHeader* r = StoreIndexed("R", 2, 2, MatrixKind::Reduced, "B");
  Run("change r(2,2)\n-1/8\n");
  EXPECT_EQ(At(r, 2, 2), -0.125f);
  EXPECT_EQ(At(r, 1, 1), 11.0f);
  EXPECT_EQ(At(r, 2, 1), 21.0f);
  EXPECT_EQ(At(r, 1, 2), 12.0f);
  EXPECT_EQ(r->kind, MatrixKind::Reduced);
  EXPECT_EQ(r->sourceName, MatrixName("B"));
  EXPECT_EQ(s.workspace.newest, r);
}

}  // namespace
}  // namespace quelmar
