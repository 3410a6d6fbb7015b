// The workspace store: allocation, holes and compaction, lookup, argument
// copies and the selection of eigenvector matrices.
#include "workspace/session_store.hpp"
#include "workspace/workspace.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/typed_session.hpp"

namespace quelmar {
namespace {

// Compared with the whole of the captured output, so a refusal passes only if this text appears
// exactly once with nothing around it. Both ways of failing for lack of room, the size test and
// EnsureRoom, are expected to give this same report.
const std::string kFullReport =
    "\nCommand canceled : The workspace is full; delete some matrices.\n";

// The tests build matrices with entries that count upwards from a base, so a wrong or misplaced
// entry shows by its value. Expected positions are worked out by hand from a pool numbered from 1
// to 4096: matrices fill it from the bottom and argument copies from the top.
class WorkspaceTest : public TypedSessionTest {
 protected:
  // An alias, not a copy: calls that take the session and calls that take the workspace act on the
  // same store.
  Workspace& ws = s.workspace;

  // Creates a matrix whose entry k (in storage order) is base + k.
  MatrixHeader* Make(const char* name, int rows, int cols, Real base = 0) {
    // A null result is passed on to the caller without touching the pool, so a test that goes on
    // to use the header has to know that the matrix fits.
    MatrixHeader* h = CreateNamedMatrix(s, rows, cols, 0, MatrixName(name));
    if (h != nullptr) {
      for (int k = 0; k < h->count; ++k) ws.pool[h->start + k] = base + k;
    }
    return h;
  }

  // Reads through the header's present start, so after a compaction it checks that the entries
  // moved along with the header. A mismatch ends this helper only; the calling test runs on.
  void ExpectValues(const MatrixHeader* h, Real base) {
    for (int k = 0; k < h->count; ++k) {
      ASSERT_EQ(ws.pool[h->start + k], base + k) << h->name.Trimmed() << k;
    }
  }

  // The record of a whole-matrix argument, as the parser would leave it.
  ArgumentRecord WholeArgument(MatrixHeader* h) {
    // Leaves blockStart to CopyArgumentBlock. For an eigenvector matrix the last column set here
    // still includes the two eigenvalue columns, which SelectEigenvectorColumns then takes off.
    ArgumentRecord r;
    r.header = h;
    r.firstRow = 1;
    r.lastRow = h->rows;
    r.firstCol = 1;
    r.lastCol = h->cols;
    r.rowCount = h->rows;
    r.colCount = h->cols;
    return r;
  }

  // Names from Newest along the older links, once around the circle.
  std::string NewestToOldest() const {
    // Each name is followed by a space, the last one too, so expected strings end in a space.
    std::string names;
    for (const std::string& name : NamesNewestFirst()) names += name + " ";
    return names;
  }
};

TEST_F(WorkspaceTest, DirectoryIsCircularInCreationOrder) {
  Make("A", 2, 2);
  Make("B", 3, 1);
  Make("C", 1, 2);
  EXPECT_EQ(NewestToOldest(), "C B A ");
  EXPECT_EQ(ws.newest->newer->name.Trimmed(), "A");  // the oldest
  EXPECT_EQ(ws.newest->newer->older, ws.newest);
  // A takes 1 to 4, B 5 to 7 and C 8 to 9, which makes 10 the first free position.
  EXPECT_EQ(ws.firstFree, 10);
  EXPECT_EQ(WorkspaceRoom(ws), 4096 - 9);

  DeleteMatrix(ws, ws.newest);  // the newest hands over to its older one
  EXPECT_EQ(NewestToOldest(), "B A ");
  // Still 10 although C was the topmost matrix: deletion lowers firstFree only when the last
  // matrix goes, and otherwise leaves a hole for compaction.
  EXPECT_EQ(ws.firstFree, 10);
  DeleteMatrix(ws, FindMatrix(ws, MatrixName("A")));
  EXPECT_EQ(NewestToOldest(), "B ");
  // A single matrix is its own neighbour in the circle.
  EXPECT_EQ(ws.newest->newer, ws.newest);
  EXPECT_EQ(ws.firstFree, 10);

  // The only matrix gone, the whole pool is free at once.
  DeleteMatrix(ws, ws.newest);
  EXPECT_TRUE(ws.Empty());
  EXPECT_EQ(ws.firstFree, 1);

  Make("D", 4, 4);
  Make("E", 2, 2);
  ClearWorkspace(ws);
  EXPECT_TRUE(ws.Empty());
  EXPECT_EQ(ws.firstFree, 1);
  EXPECT_EQ(WorkspaceRoom(ws), 4096);
  EXPECT_EQ(out.str(), "");
}

TEST_F(WorkspaceTest, HoleIsCountedAndClosedByCompaction) {
  MatrixHeader* a = Make("A", 30, 60, 1000);
  MatrixHeader* b = Make("B", 30, 60, 5000);
  ASSERT_NE(b, nullptr);
  DeleteMatrix(ws, a);
  // The room includes the hole A left, 2296 entries in all, though only 496 of them lie together
  // above B.
  EXPECT_EQ(WorkspaceRoom(ws), 4096 - 1800);
  EXPECT_EQ(ws.firstFree, 3601);
  EXPECT_EQ(b->start, 1801);

  MatrixHeader* c = Make("C", 40, 50, 9000);  // 2000 entries: only after
  ASSERT_NE(c, nullptr);                      // B has moved down
  // Compaction changes the start inside the header and leaves the header where it is, so the
  // pointer b stays good.
  EXPECT_EQ(b->start, 1);
  ExpectValues(b, 5000);
  EXPECT_EQ(c->start, 1801);
  EXPECT_EQ(ws.firstFree, 3801);
  EXPECT_EQ(out.str(), "");
}

// A refused request takes one of two ways: a total above 32766 fails the size test and leaves the
// command code alone, while a smaller one that the pool cannot hold fails in EnsureRoom, which
// sets kCodeCancel. Both raise the error flag.
struct SizeCase {
  int rows, cols, extra;
  bool created;
  bool canceled;  // by EnsureRoom, not by the size test
};

TEST_F(WorkspaceTest, SizeLimitsOfCreateMatrix) {
  const SizeCase cases[] = {
      {64, 64, 0, true, false},      // exactly the pool
      {64, 64, 1, false, true},      // one scratch entry too many
      {200, 200, 0, false, false},   // 40000 > 32766
      {256, 256, 0, false, false},   // 65536 would wrap to 0 in 16 bits
      {9999, 9999, 0, false, false},
      {1, 32767, 0, false, false},
      {1, 32766, 0, false, true},    // the largest size still tried
      {1, 32000, 767, false, false},  // the extra entries count too
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols) +
                 "+" + std::to_string(c.extra));
    // Workspace, output, flag and code are all reset, since each case checks them as if it were
    // the first. The code starts at a known value so that an unchanged one can be told from a
    // cancel.
    ClearWorkspace(ws);
    out.str("");
    s.command.errorFlag = false;
    s.command.code = 41;
    MatrixHeader* h =
        CreateNamedMatrix(s, c.rows, c.cols, c.extra, MatrixName("A"));
    EXPECT_EQ(h != nullptr, c.created);
    EXPECT_EQ(s.command.errorFlag, !c.created);
    EXPECT_EQ(s.command.code, c.canceled ? kCodeCancel : 41);
    EXPECT_EQ(out.str(), c.created ? "" : kFullReport);
    EXPECT_EQ(ws.Empty(), !c.created);
    if (c.created) {
      // Holds for the one case that succeeds, where 64 x 64 fills the pool and the first free
      // position is one past its end.
      EXPECT_EQ(ws.firstFree, 4097);
      EXPECT_EQ(WorkspaceRoom(ws), 0);
    }
  }
}

TEST_F(WorkspaceTest, OversizeRequestDoesNotCompact) {
  MatrixHeader* a = Make("A", 2, 2);
  Make("B", 3, 3, 50);
  // Leaves a hole at 1 to 4 below B, whose start then tells whether a compaction has run.
  DeleteMatrix(ws, a);
  MatrixHeader* b = ws.newest;
  EXPECT_EQ(CreateNamedMatrix(s, 200, 200, 0, MatrixName("C")), nullptr);
  // 40000 entries fail the size test, which comes before any compaction, so B has not moved.
  EXPECT_EQ(b->start, 5);
  // 4096 entries pass the size test, but B's 9 leave room for 4087, so the request fails only
  // after the pool has been packed.
  EXPECT_EQ(CreateNamedMatrix(s, 64, 64, 0, MatrixName("C")), nullptr);
  EXPECT_EQ(b->start, 1);  // a failed EnsureRoom may have compacted
  ExpectValues(b, 50);
  EXPECT_EQ(NewestToOldest(), "B ");
}

TEST_F(WorkspaceTest, CreateMatrixTakesTheNewNameOfItsArgument) {
  // The last parameter of CreateMatrix picks the argument whose newName the matrix gets, here
  // number 2.
  s.command.argument[2].newName = MatrixName("AINV");
  MatrixHeader* h = CreateMatrix(s, 3, 3, 0, 2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ws.newest, h);
  EXPECT_EQ(h->name.Trimmed(), "AINV");
  EXPECT_EQ(h->kind, MatrixKind::Plain);
  EXPECT_EQ(h->count, 9);
}

TEST_F(WorkspaceTest, ArgumentCopyNeedsRoomBesideItsMatrix) {
  // With 2048 entries the matrix and its copy fill the pool exactly; with 2049 they would need
  // 4098.
  for (int count : {2048, 2049}) {
    SCOPED_TRACE(count);
    ClearWorkspace(ws);
    out.str("");
    s.command.code = 41;
    // The copy made in the round before lowered this to 2048, so the whole pool is given back
    // before the next matrix is made.
    ws.lastFree = kPoolSize;
    MatrixHeader* a = Make("A", count, 1, 7);
    ArgumentRecord r = WholeArgument(a);
    bool fits = count <= 2048;
    EXPECT_EQ(CopyArgumentBlock(s, r), fits);
    EXPECT_EQ(out.str(), fits ? "" : kFullReport);
    EXPECT_EQ(s.command.code, fits ? 41 : kCodeCancel);
    if (fits) {
      EXPECT_EQ(r.blockStart, 2049);
      EXPECT_EQ(ws.lastFree, 2048);
      for (int k = 0; k < count; ++k) ASSERT_EQ(ws.pool[2049 + k], 7 + k);
    } else {
      // A refused copy reserves nothing.
      EXPECT_EQ(ws.lastFree, kPoolSize);
    }
  }
}

TEST_F(WorkspaceTest, ArgumentCopyIsTheSelectedBlockColumnMajor) {
  MatrixHeader* a = Make("A", 3, 4, 4);  // element (i, j) = i + 3 j
  ArgumentRecord r = WholeArgument(a);
  // Rows 2 to 3 of columns 2 to 4, so the copy skips the first row of each column and has 2 rows
  // where the source has 3.
  r.firstRow = 2, r.lastRow = 3, r.firstCol = 2, r.lastCol = 4;
  r.rowCount = 2, r.colCount = 3;
  ArgumentRecord whole = WholeArgument(a);
  ASSERT_TRUE(CopyArgumentBlock(s, r));
  ASSERT_TRUE(CopyArgumentBlock(s, whole));
  // Copies stack downwards from the pool's end: 6 entries take 4091 to 4096, and the next 12 take
  // 4079 to 4090.
  EXPECT_EQ(r.blockStart, 4091);
  EXPECT_EQ(whole.blockStart, 4079);
  EXPECT_EQ(ws.lastFree, 4078);
  for (int j = 1; j <= 3; ++j) {
    for (int i = 1; i <= 2; ++i) {
      // Block element (1, 1) is A's (2, 2), which holds 2 + 3 * 2 = 8.
      EXPECT_EQ(ws.pool[ElementPosition(r.blockStart, i, j, 2)],
                (i + 1) + 3 * (j + 1));
    }
  }
  // A matrix without columns gets an empty copy.
  MatrixHeader* z = Make("Z", 3, 0);
  ArgumentRecord empty = WholeArgument(z);
  EXPECT_TRUE(CopyArgumentBlock(s, empty));
  // An empty copy starts one past lastFree and leaves lastFree where it was.
  EXPECT_EQ(empty.blockStart, 4079);
  EXPECT_EQ(ws.lastFree, 4078);
}

TEST_F(WorkspaceTest, ArgumentCopiesOfEveryLength) {
  // Lengths about the short copies' steps of eight and their limit of 64.
  for (const int rows : {1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 100}) {
    ClearWorkspace(ws);
    ws.lastFree = kPoolSize;
    MatrixHeader* a = Make("A", rows, 3, 10);
    // Marks the free part with a value no entry has, as they start at 10, so that a write outside
    // the copies shows.
    for (int k = ws.firstFree; k <= kPoolSize; ++k) ws.pool[k] = -1.0f;
    ArgumentRecord whole = WholeArgument(a);
    ArgumentRecord lower = WholeArgument(a);  // rows 2.., columns 2..3
    // With one row this block has no rows, so the copy is empty and the element checks below run
    // zero times; the check of the mark still applies.
    lower.firstRow = 2, lower.firstCol = 2;
    lower.rowCount = static_cast<Int16>(rows - 1), lower.colCount = 2;
    ASSERT_TRUE(CopyArgumentBlock(s, whole));
    ASSERT_TRUE(CopyArgumentBlock(s, lower));
    for (int k = 0; k < 3 * rows; ++k) {
      ASSERT_EQ(ws.pool[whole.blockStart + k], 10 + k) << rows << " " << k;
    }
    for (int j = 1; j <= 2; ++j) {
      for (int i = 1; i < rows; ++i) {
        // For 7 rows, block element (1, 1) is A's (2, 2), which holds 10 + 1 + 7 = 18.
        ASSERT_EQ(ws.pool[ElementPosition(lower.blockStart, i, j, rows - 1)],
                  10 + i + j * rows) << rows << " " << i << " " << j;
      }
    }
    // Nothing written below the copies.
    EXPECT_EQ(ws.pool[lower.blockStart - 1], -1.0f) << rows;
  }
}

TEST_F(WorkspaceTest, DeletedMatricesLeaveNothingToTheNextOnes) {
  // More than the headers a workspace keeps for reuse, so that some are
  // reused and some freed.
  const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
  for (const char* name : names) {
    MatrixHeader* h = Make(name, 2, 4);
    // Sets the fields that a plain matrix must not inherit if it is given this header again.
    h->kind = MatrixKind::Eigenvectors;
    h->sourceName = MatrixName("SOURCE");
  }
  for (const char* name : names) DeleteMatrix(ws, FindMatrix(ws, MatrixName(name)));
  ASSERT_TRUE(ws.Empty());
  for (const char* name : {"P", "Q", "R"}) Make(name, 1, 2);
  EXPECT_EQ(NewestToOldest(), "R Q P ");
  EXPECT_EQ(ws.newest->newer->older, ws.newest);
  // Stops when the next older header would be the newest again; the circle has no null link to end
  // on.
  for (MatrixHeader* h = ws.newest; h != nullptr; h = h->older == ws.newest ? nullptr : h->older) {
    EXPECT_EQ(h->kind, MatrixKind::Plain) << h->name.Trimmed();
    EXPECT_EQ(h->sourceName, MatrixName()) << h->name.Trimmed();
    EXPECT_EQ(h->count, 2) << h->name.Trimmed();
  }
  // Takes out the middle one, so both its neighbours have to be joined to each other.
  DeleteMatrix(ws, FindMatrix(ws, MatrixName("Q")));
  EXPECT_EQ(NewestToOldest(), "R P ");
  Make("S", 1, 1);
  EXPECT_EQ(NewestToOldest(), "S R P ");
}

TEST_F(WorkspaceTest, FindMatrixComparesWholeNames) {
  MatrixHeader* ab = Make("AB", 1, 1);
  MatrixHeader* a = Make("A", 1, 1);
  MatrixHeader* ten = Make("ABCDEFGHIJ", 1, 1);
  const char* line = "ABCDEFGHIJK";
  EXPECT_EQ(FindMatrix(ws, line, 1), a);
  EXPECT_EQ(FindMatrix(ws, line, 2), ab);
  // ABC is neither AB nor the start of the ten-letter name: the given length must match as well as
  // the letters.
  EXPECT_EQ(FindMatrix(ws, line, 3), nullptr);
  EXPECT_EQ(FindMatrix(ws, line, 10), ten);
  // Eleven letters must not be cut to ten and then match.
  EXPECT_EQ(FindMatrix(ws, line, 11), nullptr);
  EXPECT_EQ(FindMatrix(ws, "X", 1), nullptr);
  EXPECT_EQ(FindMatrix(ws, MatrixName("AB")), ab);
  EXPECT_EQ(FindMatrix(ws, MatrixName("ABC")), nullptr);
  ClearWorkspace(ws);
  EXPECT_EQ(FindMatrix(ws, line, 1), nullptr);
  EXPECT_EQ(FindMatrix(ws, MatrixName("A")), nullptr);
}

TEST_F(WorkspaceTest, CompactionFollowsStartPositionsNotTheDirectory) {
  // A restored workspace: created A, Z, B, C, but placed C, Z, A, B in
  // the pool with holes between them.
  MatrixHeader* a = Make("A", 2, 2);
  MatrixHeader* z = Make("Z", 2, 0);
  MatrixHeader* b = Make("B", 3, 1);
  MatrixHeader* c = Make("C", 1, 2);
  struct Placed {
    MatrixHeader* h;
    Int16 start;
    Real base;
  };
  // Moving in creation order would lose data: A would go to 1 to 4 and B to 5 to 7, over C's
  // entries at 5 and 6 before C had moved.
  const Placed placed[] = {{c, 5, 300}, {z, 8, 0}, {a, 10, 100}, {b, 20, 200}};
  for (const Placed& p : placed) {
    p.h->start = p.start;
    for (int k = 0; k < p.h->count; ++k) ws.pool[p.start + k] = p.base + k;
  }
  ws.firstFree = 23;
  CompactPool(ws);
  EXPECT_EQ(c->start, 1);
  EXPECT_EQ(z->start, 3);
  // Z has no entries and takes up no room, so A gets the same start.
  EXPECT_EQ(a->start, 3);
  EXPECT_EQ(b->start, 7);
  EXPECT_EQ(ws.firstFree, 10);
  ExpectValues(a, 100);
  ExpectValues(b, 200);
  ExpectValues(c, 300);
  EXPECT_EQ(NewestToOldest(), "C B Z A ");
}

TEST_F(WorkspaceTest, CompactionLeavesArgumentCopiesAlone) {
  MatrixHeader* a = Make("A", 2, 2);
  Make("B", 2, 2, 40);
  ArgumentRecord r = WholeArgument(ws.newest);
  ASSERT_TRUE(CopyArgumentBlock(s, r));
  DeleteMatrix(ws, a);
  CompactPool(ws);
  EXPECT_EQ(ws.newest->start, 1);
  ExpectValues(ws.newest, 40);
  // The record's blockStart still finds the copy at 4093 to 4096, even though B itself has moved
  // from 5 to 1.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ws.pool[r.blockStart + k], 40 + k);
}

// Eigenvectors of a 3 x 3 matrix with eigenvalues 3, 1 + 2i, 1 - 2i:
// stored as 3 rows and 5 columns.
class EigenvectorTest : public WorkspaceTest {
 protected:
  MatrixHeader* e = nullptr;

  void SetUp() override {
    e = Make("EIGA", 3, 5, 1);
    e->kind = MatrixKind::Eigenvectors;
    e->sourceName = MatrixName("A");
    const Real real[] = {3, 1, 1};
    const Real imag[] = {0, 2, -2};
    for (int k = 1; k <= 3; ++k) {
      // Column 4 takes the real parts and column 5 the imaginary parts, over the counting values
      // that Make put there.
      ws.pool[ElementPosition(e->start, k, 4, 3)] = real[k - 1];
      ws.pool[ElementPosition(e->start, k, 5, 3)] = imag[k - 1];
    }
  }

  Real Stored(int i, int j) {
    return ws.pool[ElementPosition(e->start, i, j, 3)];
  }
};

struct ColumnCase {
  int firstCol, lastCol;
  int settledFirst, settledLast;
};

TEST_F(EigenvectorTest, SelectionKeepsComplexPairsTogether) {
  const ColumnCase cases[] = {
      {1, 5, 1, 3},  // the whole matrix: eigenvector columns only
      {1, 1, 1, 1},  // a real eigenvalue alone
      {1, 2, 1, 3},  // right edge on the first of a pair
      {2, 2, 2, 3},
      {3, 3, 2, 3},  // left edge on the second of a pair
      {2, 3, 2, 3},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstCol) + "-" + std::to_string(c.lastCol));
    // The counts still describe the whole matrix when the bounds are narrowed below, so the checks
    // show that the selection works them out afresh.
    ArgumentRecord r = WholeArgument(e);
    r.firstRow = 2;
    r.lastRow = 3;
    r.firstCol = static_cast<Int16>(c.firstCol);
    r.lastCol = static_cast<Int16>(c.lastCol);
    SelectEigenvectorColumns(ws, r);
    EXPECT_EQ(r.firstCol, c.settledFirst);
    EXPECT_EQ(r.lastCol, c.settledLast);
    EXPECT_EQ(r.rowCount, 2);
    EXPECT_EQ(r.colCount, c.settledLast - c.settledFirst + 1);
  }
}

TEST_F(EigenvectorTest, CopyCarriesTheEigenvaluesOfTheSelectedColumns) {
  ArgumentRecord whole = WholeArgument(e);
  SelectEigenvectorColumns(ws, whole);
  ASSERT_TRUE(CopyArgumentBlock(s, whole));
  // The selection has 3 columns, but the copy adds the two eigenvalue columns: 3 * 5 = 15 entries,
  // from 4082.
  EXPECT_EQ(whole.blockStart, 4096 - 15 + 1);
  for (int j = 1; j <= 5; ++j) {
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(ws.pool[ElementPosition(whole.blockStart, i, j, 3)],
                Stored(i, j));
    }
  }

  // Columns 2..3: block rows 1 and 2 carry eigenvalues 2 and 3; row 3
  // would be eigenvalue 4, which does not exist, and stays as it was.
  ArgumentRecord pair = WholeArgument(e);
  pair.firstCol = 2;
  pair.lastCol = 3;
  SelectEigenvectorColumns(ws, pair);
  // Works out beforehand where the copy will go, 3 rows by 2 + 2 columns just below the first one,
  // so that marks can be put there before it is made.
  const int block = ws.lastFree - 12 + 1;
  ws.pool[ElementPosition(block, 3, 3, 3)] = 77;
  ws.pool[ElementPosition(block, 3, 4, 3)] = 78;
  ASSERT_TRUE(CopyArgumentBlock(s, pair));
  ASSERT_EQ(pair.blockStart, block);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(ws.pool[ElementPosition(block, i, 1, 3)], Stored(i, 2));
    EXPECT_EQ(ws.pool[ElementPosition(block, i, 2, 3)], Stored(i, 3));
  }
  for (int k = 1; k <= 2; ++k) {
    // Block row k belongs to selected column k, which is eigenvalue k + 1 of the source; the
    // imaginary parts 2 and -2 would show a swap.
    EXPECT_EQ(ws.pool[ElementPosition(block, k, 3, 3)], Stored(k + 1, 4));
    EXPECT_EQ(ws.pool[ElementPosition(block, k, 4, 3)], Stored(k + 1, 5));
  }
  EXPECT_EQ(ws.pool[ElementPosition(block, 3, 3, 3)], 77);
  EXPECT_EQ(ws.pool[ElementPosition(block, 3, 4, 3)], 78);
}

}  // namespace
}  // namespace quelmar
