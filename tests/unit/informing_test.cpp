// Display, Describe, List and Workspace, typed as command lines against a
// workspace set up by hand; the output includes the prompt and the echo.
#include <gtest/gtest.h>

#include <string>

#include "support/typed_session.hpp"

namespace quelmar {
namespace {

class InformingTest : public TypedSessionTest {
 protected:
  void Set(const MatrixHeader* h, int i, int j, Real value) { At(h, i, j) = value; }

  // One command line, parsed and executed; what it wrote after the prompt
  // (the echo first).
  std::string Run(const std::string& typed) { return RunLine(typed); }
};

TEST_F(InformingTest, DescribeLinesInTheOrderOfTheArguments) {
  StoreIndexed("A", 3, 4);
  StoreIndexed("B", 1, 1);
  StoreIndexed("EIGA", 3, 5, MatrixKind::Eigenvectors, "A");
  StoreIndexed("REDB", 2, 3, MatrixKind::Reduced, "B");
  StoreIndexed("BIG", 100, 12);
  StoreIndexed("ROW", 1, 7);
  StoreIndexed("COLUMN", 7, 1);
  StoreIndexed("LONGNAME10", 2, 2, MatrixKind::Reduced, "SOURCENAME");
  EXPECT_EQ(Run("des a b eiga redb big row column longname10 a"),
            "Describe A B EIGA REDB BIG ROW COLUMN LONGNAME10 A\n"
            "\n"
            "A          :  3 rows   4 columns.\n"
            "B          :  1 row    1 column. \n"
            "EIGA       :  3 rows   5 columns. (Matrix of eigenvectors of A.)\n"
            "REDB       :  2 rows   3 columns. (Reduced matrix of B.)\n"
            "BIG        : 100 rows  12 columns.\n"
            "ROW        :  1 row    7 columns.\n"
            "COLUMN     :  7 rows   1 column. \n"
            "LONGNAME10 :  2 rows   2 columns. (Reduced matrix of SOURCENAME.)\n"
            "A          :  3 rows   4 columns.\n");
}

TEST_F(InformingTest, ListShowsNewestFirst) {
  StoreIndexed("A", 2, 2);
  MatrixHeader* b = StoreIndexed("B", 3, 1);
  StoreIndexed("C", 1, 2);
  const std::string lines =
      "C          :  1 row    2 columns.\n"
      "B          :  3 rows   1 column. \n"
      "A          :  2 rows   2 columns.\n";
  EXPECT_EQ(Run("list"), "List\n\n" + lines);
  // The word for all matrices describes them all, in the same order.
  EXPECT_EQ(Run("des all"), "Describe all matrices\n\n" + lines);

  DeleteMatrix(s.workspace, b);
  StoreIndexed("D", 4, 4);
  EXPECT_EQ(Run("lis"),
            "List\n"
            "\n"
            "D          :  4 rows   4 columns.\n"
            "C          :  1 row    2 columns.\n"
            "A          :  2 rows   2 columns.\n");
}

TEST_F(InformingTest, EmptyWorkspace) {
  EXPECT_EQ(Run("list"),
            "List\n\nNo matrices are in the workspace\n");
  EXPECT_EQ(Run("des all"),
            "Describe all matrices\n\n"
            "No matrices are in the workspace\n");
  EXPECT_EQ(Run("wor"),
            "Workspace\n\n"
            "The workspace has room for 4096 additional matrix entries.\n");
}

// The room counts the entries of stored matrices, not the free area, so
// a hole left by a deletion counts before and after compaction.
TEST_F(InformingTest, WorkspaceRoomCountsStoredEntries) {
  const std::string room =
      "Workspace\n\n"
      "The workspace has room for 4084 additional matrix entries.\n";
  MatrixHeader* small = StoreIndexed("S", 2, 2);
  StoreIndexed("A", 3, 4);
  DeleteMatrix(s.workspace, small);
  EXPECT_EQ(Run("workspace"), room);
  CompactPool(s.workspace);
  EXPECT_EQ(Run("workspace"), room);
  StoreIndexed("E", 3, 5, MatrixKind::Eigenvectors, "A");
  EXPECT_EQ(Run("workspace"),
            "Workspace\n\n"
            "The workspace has room for 4069 additional matrix entries.\n");
}

TEST_F(InformingTest, DisplayWholeMatrixAndPart) {
  StoreIndexed("A", 2, 3);
  EXPECT_EQ(Run("dis a"),
            "Display A\n"
            "\n"
            "    11.       12.       13.  \n"
            "    21.       22.       23.  \n");
  EXPECT_EQ(Run("display a(2,)"),
            "Display A(2-2,1-3)\n"
            "\n"
            "    21.       22.       23.  \n");
  EXPECT_EQ(Run("dis a(,2-3)"),
            "Display A(1-2,2-3)\n"
            "\n"
            "    12.       13.  \n"
            "    22.       23.  \n");
}

// The blanks of a reduced matrix follow the stored row and column numbers,
// also in a part of it.
TEST_F(InformingTest, DisplayReducedMatrixAndPart) {
  StoreIndexed("R", 3, 3, MatrixKind::Reduced, "A");
  EXPECT_EQ(Run("dis r"),
            "Display R\n"
            "\n"
            "    11.       12.       13.  \n"
            "              22.       23.  \n"
            "                        33.  \n");
  EXPECT_EQ(Run("dis r(2-3,1-2)"),
            "Display R(2-3,1-2)\n"
            "\n"
            "              22.  \n"
            "                   \n");
  EXPECT_EQ(Run("dis r(1-2,2-3)"),
            "Display R(1-2,2-3)\n"
            "\n"
            "    12.       13.  \n"
            "    22.       23.  \n");
}

// Eigenvalues 2 and 1 +- 1i; the echo of the whole matrix names its
// selectable columns.
TEST_F(InformingTest, DisplayEigenvectorMatrix) {
  MatrixHeader* e = StoreIndexed("EIGA", 3, 5, MatrixKind::Eigenvectors, "A");
  const Real values[3][2] = {{2, 0}, {1, 1}, {1, -1}};
  for (int k = 1; k <= 3; ++k) {
    Set(e, k, 4, values[k - 1][0]);
    Set(e, k, 5, values[k - 1][1]);
  }
  EXPECT_EQ(Run("dis eiga"),
            "Display EIGA(1-3,1-3)\n"
            "\n"
            "Each eigenvector is displayed below its eigenvalue.\n"
            "Eigenvalues with negative imaginary part are not displayed.\n"
            "\n"
            "     2.        1.   + i(     1.  ) \n"
            "\n"
            "    11.       12.   + i(    13.  ) \n"
            "    21.       22.   + i(    23.  ) \n"
            "    31.       32.   + i(    33.  ) \n");
  // A selection that would split the pair is widened to hold all of it.
  EXPECT_EQ(Run("dis eiga(,3)"),
            "Display EIGA(1-3,2-3)\n"
            "\n"
            "Each eigenvector is displayed below its eigenvalue.\n"
            "Eigenvalues with negative imaginary part are not displayed.\n"
            "\n"
            "     1.   + i(     1.  ) \n"
            "\n"
            "    12.   + i(    13.  ) \n"
            "    22.   + i(    23.  ) \n"
            "    32.   + i(    33.  ) \n");
  EXPECT_EQ(Run("dis eiga(,1)"),
            "Display EIGA(1-3,1-1)\n"
            "\n"
            "Each eigenvector is displayed below its eigenvalue.\n"
            "\n"
            "     2.   \n"
            "\n"
            "    11.   \n"
            "    21.   \n"
            "    31.   \n");
}

// None of the four commands changes the workspace; Display's copy is
// given back when the next command line starts.
TEST_F(InformingTest, NothingIsChanged) {
  StoreIndexed("A", 20, 10);
  StoreIndexed("B", 2, 2);
  const MatrixHeader* newest = s.workspace.newest;
  const Int16 firstFree = s.workspace.firstFree;
  for (const char* typed : {"dis a", "des a b", "lis", "wor", "des all"}) {
    SCOPED_TRACE(typed);
    Run(typed);
    EXPECT_EQ(s.workspace.newest, newest);
    EXPECT_EQ(s.workspace.firstFree, firstFree);
    EXPECT_EQ(WorkspaceRoom(s.workspace), 4096 - 204);
  }
  EXPECT_EQ(Run("wor"),
            "Workspace\n\n"
            "The workspace has room for 3892 additional matrix entries.\n");
  EXPECT_EQ(s.workspace.lastFree, kPoolSize);
}

}  // namespace
}  // namespace quelmar
