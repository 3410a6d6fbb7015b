// Copy and Rename of matrices that are not plain: what a copy of an
// eigenvector or reduced matrix holds, and what a renamed matrix keeps.
#include <gtest/gtest.h>

#include <string>

#include "support/typed_session.hpp"

namespace quelmar {
namespace {

class AlteringTest : public TypedSessionTest {
 protected:
  // Reads one command with its answers and runs it; returns the output.
  std::string Run(const std::string& typed) { return RunCommand(typed); }
};

TEST_F(AlteringTest, CopyOfEigenvectorsHoldsOnlyTheEigenvectors) {
  // Real eigenvalues 31 and 32 (column 3), imaginary parts 0 (column 4).
  MatrixHeader* e = StoreIndexed("E", 2, 4, MatrixKind::Eigenvectors, "A");
  At(e, 1, 4) = 0.0f;
  At(e, 2, 4) = 0.0f;
  EXPECT_EQ(Run("copy e f\n"), "\nCommand: Copy E(1-2,1-2) into F\n");
  const MatrixHeader* f = s.workspace.newest;
  ASSERT_EQ(f->name, MatrixName("F"));
  EXPECT_EQ(f->rows, 2);
  EXPECT_EQ(f->cols, 2);
  EXPECT_EQ(f->count, 4);
  EXPECT_EQ(f->kind, MatrixKind::Plain);
  for (int j = 1; j <= 2; ++j) {
    for (int i = 1; i <= 2; ++i) {
      EXPECT_EQ(At(f, i, j), static_cast<Real>(10 * i + j)) << i << j;
    }
  }
}

TEST_F(AlteringTest, CopyOfAReducedMatrixHoldsEveryEntryAndIsPlain) {
  StoreIndexed("R", 3, 3, MatrixKind::Reduced, "B");
  Run("copy r s\n");
  const MatrixHeader* c = s.workspace.newest;
  ASSERT_EQ(c->name, MatrixName("S"));
  EXPECT_EQ(c->kind, MatrixKind::Plain);
  // The entries below the diagonal, shown as blanks for R, are copied too.
  for (int j = 1; j <= 3; ++j) {
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(At(c, i, j), static_cast<Real>(10 * i + j)) << i << j;
    }
  }
}

TEST_F(AlteringTest, RenameKeepsKindSourcePlaceAndEntries) {
  MatrixHeader* a = StoreIndexed("A", 2, 2, MatrixKind::Plain, "");
  MatrixHeader* e = StoreIndexed("E", 2, 4, MatrixKind::Eigenvectors, "A");
  MatrixHeader* r = StoreIndexed("R", 2, 2, MatrixKind::Reduced, "A");
  const int start = e->start;
  EXPECT_EQ(Run("rename e vectors\n"), "\nCommand: Rename E as VECTORS\n");
  EXPECT_EQ(e->name, MatrixName("VECTORS"));
  EXPECT_EQ(e->kind, MatrixKind::Eigenvectors);
  EXPECT_EQ(e->sourceName, MatrixName("A"));
  EXPECT_EQ(e->start, start);
  EXPECT_EQ(e->cols, 4);
  EXPECT_EQ(At(e, 2, 4), 24.0f);
  // The directory order is the same: R newest, then E, then A.
  EXPECT_EQ(s.workspace.newest, r);
  EXPECT_EQ(r->older, e);
  EXPECT_EQ(e->older, a);

  // Matrices made from the old name still name it.
  Run("rename a base\n");
  EXPECT_EQ(a->name, MatrixName("BASE"));
  EXPECT_EQ(e->sourceName, MatrixName("A"));
  EXPECT_EQ(r->sourceName, MatrixName("A"));
  EXPECT_EQ(FindMatrix(s.workspace, MatrixName("A")), nullptr);
}

}  // namespace
}  // namespace quelmar
