// Store and Restore: the exact text of a workspace file, the restored
// workspace position for position in the opposite order, the refusal of
// every faulty file before the workspace changes, the overwrite question,
// and a Store that fails on the way keeping the old file.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/failing_file_system.hpp"
#include "unit/file_commands_support.hpp"
#include "workspace/workspace.hpp"
#include "workspace/workspace_invariants.hpp"

namespace quelmar {
namespace {

using WorkspaceFilesTest = FileCommandTest;

// A: 2 x 1 plain; B: deleted, a hole; E: eigenvectors of a 1 x 1 matrix M
// (vector 1, eigenvalue 3 + 0i); R: reduced from A.
constexpr const char* kSmallFile =
    "             9\n"
    " 1.000000000E+00\n"
    "-2.000000000E+00\n"
    " 5.000000000E+00\n"
    " 1.000000000E+00\n"
    " 3.000000000E+00\n"
    " 0.000000000E+00\n"
    " 5.000000000E-01\n"
    " 2.500000000E-01\n"
    "             3\n"
    "R         \n"
    "             7\n"
    "             1\n"
    "             2\n"
    "             3\n"
    "A         \n"
    "E         \n"
    "             4\n"
    "             1\n"
    "             3\n"
    "             2\n"
    "M         \n"
    "A         \n"
    "             1\n"
    "             2\n"
    "             1\n"
    "             1\n";

// What one header must hold. Starts count from 1, the first entry of the pool.
struct Expected {
  const char* name;
  Int16 start, rows, cols;
  MatrixKind kind;
  // Compared only for kinds other than Plain; plain matrices give an empty string here.
  const char* source;
};

// The expected list has to follow the order of the headers passed in, which for Headers() is
// newest first.
void ExpectHeaders(const std::vector<const MatrixHeader*>& headers,
                   const std::vector<Expected>& expected) {
  // A wrong size leaves only this helper, before an index can run past the end; the calling test
  // goes on with its own checks.
  ASSERT_EQ(headers.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(expected[k].name);
    const MatrixHeader* h = headers[k];
    EXPECT_EQ(h->name, MatrixName(expected[k].name));
    EXPECT_EQ(h->start, expected[k].start);
    EXPECT_EQ(h->rows, expected[k].rows);
    EXPECT_EQ(h->cols, expected[k].cols);
    // The count is derived and not listed. It is 0 when either dimension is 0.
    EXPECT_EQ(h->count, expected[k].rows * expected[k].cols);
    EXPECT_EQ(h->kind, expected[k].kind);
    if (h->kind != MatrixKind::Plain) {
      EXPECT_EQ(h->sourceName, MatrixName(expected[k].source));
    }
  }
}

// Shares one workspace between the tests that compare against kSmallFile, so both must be changed
// together.
class WorkspaceFilesSmallTest : public WorkspaceFilesTest {
 protected:
  // Builds the workspace behind kSmallFile. A takes entries 1-2, B entry 3, E entries 4-6 and R
  // entries 7-8, which puts FirstFree at 9. The order of the calls fixes both the starts and the
  // order of the headers.
  void MakeSmallWorkspace() {
    Store("A", 2, 1, [](int i, int) { return i == 1 ? 1.0f : -2.0f; });
    Store("B", 1, 1, [](int, int) { return 5.0f; });
    const Real e[3] = {1.0f, 3.0f, 0.0f};
    // The callback gets its column counted from 1, hence j - 1.
    Store("E", 1, 3, [&](int, int j) { return e[j - 1]; }, MatrixKind::Eigenvectors, "M");
    Store("R", 1, 2, [](int, int j) { return j == 1 ? 0.5f : 0.25f; }, MatrixKind::Reduced, "A");
    // Deleting only drops the header. The 5 stays in entry 3 and nothing moves, so the hole
    // becomes part of the stored file.
    Run("delete b");
  }
};

TEST_F(WorkspaceFilesSmallTest, StoreWritesPoolHolesAndHeadersNewestFirst) {
  MakeSmallWorkspace();
  // The name typed in lower case becomes WS.WOR on disk.
  EXPECT_EQ(Run("store 'ws'"), "");
  EXPECT_EQ(ReadText("WS.WOR"), kSmallFile);
  // Storing changes nothing.
  EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"R", "E", "A"}));
  // Closing the hole would have brought this down to 8.
  EXPECT_EQ(s.workspace.firstFree, 9);
}

TEST_F(WorkspaceFilesSmallTest, RestoreGivesThePoolBackAndTheHeadersInTheOppositeOrder) {
  WriteText("WS.WOR", kSmallFile);
  // OLD fills nine entries and puts FirstFree at 10, so the 9 expected below can only come from
  // the file.
  Store("OLD", 3, 3, [](int, int) { return 8.0f; });
  EXPECT_EQ(Run("restore 'ws'"), "");
  EXPECT_EQ(s.workspace.firstFree, 9);
  // The third value is what the deleted B left behind; holes are restored with the rest so that no
  // start has to change.
  EXPECT_EQ(PoolBelowFirstFree(),
            (std::vector<Real>{1.0f, -2.0f, 5.0f, 1.0f, 3.0f, 0.0f, 0.5f, 0.25f}));
  // The file lists R, E, A. The header read last, A, becomes the newest.
  ExpectHeaders(Headers(), {{"A", 1, 2, 1, MatrixKind::Plain, ""},
                            {"E", 4, 1, 3, MatrixKind::Eigenvectors, "M"},
                            {"R", 7, 1, 2, MatrixKind::Reduced, "A"}});
  // Only 7 of the 8 entries below FirstFree belong to a matrix: 2 for A, 3 for E and 2 for R. The
  // hole counts as room.
  EXPECT_EQ(WorkspaceRoom(s.workspace), 4096 - 7);
  EXPECT_EQ(FindWorkspaceViolations(s.workspace), std::vector<std::string>{});
  // The restored eigenvector matrix is one again: its selection stops at
  // its vector column and its copy carries the eigenvalue.
  EXPECT_EQ(Run("display e"), "\nEach eigenvector is displayed below its eigenvalue.\n\n"
                              "     3.   \n\n     1.   \n");
  EXPECT_EQ(Run("describe all"), "\nA          :  2 rows   1 column. \n"
                                 "E          :  1 row    3 columns. (Matrix of eigenvectors of M.)\n"
                                 "R          :  1 row    2 columns. (Reduced matrix of A.)\n");
}

TEST_F(WorkspaceFilesSmallTest, AStoredAndRestoredWorkspaceIsTheSameTwiceReversed) {
  MakeSmallWorkspace();
  // Both are taken before the first Store, so that each later comparison is with the original
  // state and not with an earlier restore.
  const std::vector<Real> pool = PoolBelowFirstFree();
  const int room = WorkspaceRoom(s.workspace);
  ASSERT_EQ(Run("store 'ws'"), "");
  ASSERT_EQ(Run("restore 'ws'"), "");
  // One round turns R, E, A into A, E, R; the second round below turns it back.
  EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"A", "E", "R"}));
  EXPECT_EQ(PoolBelowFirstFree(), pool);
  EXPECT_EQ(WorkspaceRoom(s.workspace), room);
  // Stored again, the headers come out in the new order; restored again,
  // the first order is back.
  ASSERT_EQ(Run("store 'ws2'"), "");
  ASSERT_EQ(Run("restore 'ws2'"), "");
  EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"R", "E", "A"}));
  EXPECT_EQ(PoolBelowFirstFree(), pool);
  EXPECT_EQ(Run("store 'ws3'"), "");
  // After two full rounds the file is the same to the last character, so neither the numbers nor
  // the hole have drifted on the way through text.
  EXPECT_EQ(ReadText("WS3.WOR"), kSmallFile);
}

TEST_F(WorkspaceFilesTest, ANearlyFullPoolIsRestoredWithoutMovingAnEntry) {
  // Both matrices hold 2000 entries, which leaves 95 of the 4096 free. Many of the quotients have
  // no exact decimal form, so they test the rounding of the written digits.
  Store("P", 40, 50, [](int i, int j) { return static_cast<Real>(i) / static_cast<Real>(j); });
  Store("Q", 50, 40, [](int i, int j) { return static_cast<Real>(i * 1000 + j) * 1.0e-3f; });
  ASSERT_EQ(s.workspace.firstFree, 4001);
  ASSERT_EQ(Run("store 'full'"), "");
  // The copy has to be made before the pool is wiped.
  const std::vector<Real> written = PoolBelowFirstFree();

  // As in a later run: nothing of it left in memory.
  s.workspace.pool.entry.fill(0.0f);
  ClearWorkspace(s.workspace);
  ASSERT_EQ(Run("restore 'full'"), "");
  EXPECT_EQ(s.workspace.firstFree, 4001);
  ExpectHeaders(Headers(), {{"P", 1, 40, 50, MatrixKind::Plain, ""},
                            {"Q", 2001, 50, 40, MatrixKind::Plain, ""}});
  // Each value is what its seven digits say; those that need no more are
  // exact.
  const std::vector<Real> restored = PoolBelowFirstFree();
  ASSERT_EQ(restored.size(), written.size());
  // The tolerance is relative, for example 1e-8 for 1 / 50 = 0.02. The assertion stops at the
  // first wrong entry instead of reporting thousands.
  for (std::size_t k = 0; k < restored.size(); ++k) {
    ASSERT_NEAR(restored[k], written[k], 5.0e-7 * std::fabs(written[k])) << k;
  }
  // Entry 2001 is the first of Q, (1 * 1000 + 1) / 1000 = 1.001; entry 1 is the first of P, 1 / 1.
  EXPECT_EQ(s.workspace.pool[2001], 1.001f);
  EXPECT_EQ(s.workspace.pool[1], 1.0f);
}

TEST_F(WorkspaceFilesTest, AfterRestoreCompactionFollowsStartsAndKeepsEveryValue) {
  // Headers whose starts run against their order: the oldest lies highest.
  WriteText("MIX.WOR",
            "7\n1\n2\n3\n4\n5\n6\n"
            "3\n"
            "HIGH      \n5\n1\n2\n1\n"
            "MID       \n3\n2\n1\n1\n"
            "LOW       \n1\n1\n2\n1\n");
  ASSERT_EQ(Run("restore 'mix'"), "");
  EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"LOW", "MID", "HIGH"}));
  // This leaves a gap of two entries between LOW and HIGH.
  Run("delete mid");
  // 4092 entries are free only after compaction.
  Store("NEW", 1, 4092, [](int, int) { return 9.0f; });
  // The headers are looked up only now, because compaction has changed a start.
  const MatrixHeader* low = FindMatrix(s.workspace, MatrixName("LOW"));
  const MatrixHeader* high = FindMatrix(s.workspace, MatrixName("HIGH"));
  ASSERT_NE(low, nullptr);
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(low->start, 1);
  EXPECT_EQ(high->start, 3);
  // 2 + 2 + 4092 entries fill the pool completely.
  EXPECT_EQ(PoolBelowFirstFree().size(), 4096u);
  EXPECT_EQ(s.workspace.pool[1], 1.0f);
  EXPECT_EQ(s.workspace.pool[2], 2.0f);
  EXPECT_EQ(s.workspace.pool[3], 5.0f);
  EXPECT_EQ(s.workspace.pool[4], 6.0f);
}

TEST_F(WorkspaceFilesTest, AMatrixWithoutColumnsIsStoredAndRestored) {
  // Orthonormalize of rank 0 leaves such a matrix; it holds no entries.
  Store("A", 1, 1, [](int, int) { return 2.0f; });
  // BORT starts at 2, where FirstFree already stands, and leaves FirstFree there.
  Store("BORT", 3, 0, [](int, int) { return 0.0f; });
  ASSERT_EQ(Run("store 'z'"), "");
  // The file begins with FirstFree 2 and a single entry. BORT still gets a full header with start
  // 2, 3 rows, 0 columns and kind 1.
  EXPECT_EQ(ReadText("Z.WOR"),
            "             2\n 2.000000000E+00\n             2\n"
            "BORT      \n             2\n             3\n             0\n             1\n"
            "A         \n             1\n             1\n             1\n             1\n");
  ClearWorkspace(s.workspace);
  ASSERT_EQ(Run("restore 'z'"), "");
  ExpectHeaders(Headers(), {{"A", 1, 1, 1, MatrixKind::Plain, ""},
                            {"BORT", 2, 3, 0, MatrixKind::Plain, ""}});
  // A start equal to FirstFree is valid only because the matrix takes no entries.
  EXPECT_EQ(s.workspace.firstFree, 2);
  EXPECT_EQ(FindWorkspaceViolations(s.workspace), std::vector<std::string>{});
}

// What may stand in a file and still be accepted.
TEST_F(WorkspaceFilesTest, LenientPartsOfTheFormatAreAccepted) {
  // The text of a file and everything that must be in the workspace after it has been read.
  struct Case {
    const char* text;
    const char* why;
    std::vector<Expected> headers;  // newest first after the restore
    Int16 firstFree;
  };
  // Each text gives FirstFree, then FirstFree - 1 entries, then the number of headers. In the
  // first case 3 is followed by the entries 1 and 2 and by one header with start 1, 2 rows, 1
  // column and kind 0. Numbers may share a line or stand on lines of their own.
  const std::vector<Case> cases = {
      {"3 1 2\n1\nK0        \n1\n2\n1\n0\n", "kind code 0 is plain",
       {{"K0", 1, 2, 1, MatrixKind::Plain, ""}}, 3},
      {"2 7\n1\nKN        \n1\n1\n1\n-4\n", "a negative kind code is plain",
       {{"KN", 1, 1, 1, MatrixKind::Plain, ""}}, 2},
      {"3\n1\n2\n2\nZ         \n3\n2\n0\n1\nONE       \n1\n2\n1\n1\n",
       "a matrix without columns at FirstFree",
       {{"ONE", 1, 2, 1, MatrixKind::Plain, ""}, {"Z", 3, 2, 0, MatrixKind::Plain, ""}}, 3},
      {"1\n1\nZ         \n1\n4\n0\n1\n", "a matrix without columns in an empty pool",
       {{"Z", 1, 4, 0, MatrixKind::Plain, ""}}, 1},
      {"1\n1\nZT        \n1\n0\n4\n1\n", "a matrix without rows (a transpose of one without columns)",
       {{"ZT", 1, 0, 4, MatrixKind::Plain, ""}}, 1},
      {"2\n1\n1\nA         \n1\n0\n0\n1\n", "neither rows nor columns",
       {{"A", 1, 0, 0, MatrixKind::Plain, ""}}, 2},
      {"2\r\n 4.0\r\n1\r\nCR        \r\n1\r\n1\r\n1\r\n3\r\nSRC       \r\n",
       "line ends of CR and LF", {{"CR", 1, 1, 1, MatrixKind::Reduced, "SRC"}}, 2},
      {"2 4 1\nT         \n1 1 1 1\nand whatever follows\n", "text after the last header",
       {{"T", 1, 1, 1, MatrixKind::Plain, ""}}, 2},
      {"5 1 2 3 4 1\nGAP       \n3 1 1 1\n", "entries outside every matrix",
       {{"GAP", 3, 1, 1, MatrixKind::Plain, ""}}, 5},
      {"1\n0\n", "no matrices at all", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ClearWorkspace(s.workspace);
    // OLD has to vanish in each case, also in the one whose file holds no matrices.
    Store("OLD", 2, 2, [](int, int) { return 1.0f; });
    WriteText("OK.WOR", c.text);
    EXPECT_EQ(Run("restore 'ok'"), "");
    ExpectHeaders(Headers(), c.headers);
    EXPECT_EQ(s.workspace.firstFree, c.firstFree);
    // Accepting a loose text must not loosen the rules for the workspace itself.
    EXPECT_EQ(FindWorkspaceViolations(s.workspace), std::vector<std::string>{});
  }
}

// Every faulty file is refused with the same report before the workspace
// changes: its matrices, its pool and FirstFree stay as they were.
TEST_F(WorkspaceFilesTest, FaultyFilesAreRefusedBeforeTheWorkspaceChanges) {
  // A faulty text and the reason for its refusal, which only labels a failure.
  struct Case {
    const char* text;
    const char* why;
  };
  // Many of the texts change one item of a valid file: FirstFree 2, the entry 1, one header, then
  // A with start 1, 1 row, 1 column and kind 1. FirstFree may reach 4097, which means a full pool,
  // so 4098 is the first value beyond it.
  const Case cases[] = {
      {"", "empty"},
      {"\n \n", "only line ends"},
      {"0\n0\n", "FirstFree 0"},
      {"-3\n0\n", "FirstFree negative"},
      {"4098\n0\n", "FirstFree beyond the pool"},
      {"2.0\n1\n0\n", "FirstFree with a point"},
      {"3\n1\n", "an entry short"},
      {"3\n1\nx\n0\n", "an entry that is no number"},
      {"2\ninf\n0\n", "an infinite entry not written as the writer writes it"},
      {"2\n1e39\n0\n", "an entry too large"},
      {"2\n1\n", "no count of matrices"},
      {"2\n1\n-1\n", "a negative count"},
      {"2\n1\nmany\n", "a count that is a word"},
      {"2\n1\n1\n", "no header"},
      {"2\n1\n1\nA    ", "a name cut short"},
      {"2\n1\n1\nA         \n1\n1\n", "a header without cols"},
      {"2\n1\n1\nA         \n1\n1\n1\n", "a header without kind"},
      {"2\n1\n1\nA         \n1\n1\n1\nP\n", "a kind that is a letter"},
      {"2\n1\n1\nA         \n1\n1\n1\n4\n", "kind code 4"},
      {"2\n1\n1\nA         \n1\n-1\n1\n1\n", "negative rows"},
      {"2\n1\n1\nA         \n3\n0\n2\n1\n", "a matrix without rows above FirstFree"},
      {"2\n1\n1\nA         \n1\n1\n-1\n1\n", "negative columns"},
      {"2\n1\n1\nA         \n0\n1\n1\n1\n", "start 0"},
      {"3\n1\n2\n1\nA         \n2\n1\n2\n1\n", "entries beyond FirstFree"},
      {"3\n1\n2\n1\nA         \n1\n3\n1\n1\n", "rows beyond FirstFree"},
      {"1\n1\nA         \n1\n1\n1\n1\n", "entries in an empty pool"},
      {"1\n1\nZ         \n2\n1\n0\n1\n", "a matrix without columns above FirstFree"},
      {"4\n1\n2\n3\n1\nE         \n1\n1\n2\n2\nM         \n", "eigenvectors of two columns"},
      {"4\n1\n2\n3\n1\nE         \n1\n1\n3\n2\n", "eigenvectors without a source name"},
      {"4\n1\n2\n3\n1\nE         \n1\n1\n3\n2\nM", "a source name cut short"},
      {"3\n1\n2\n1\nR         \n1\n1\n2\n3\n", "reduced without a source name"},
      {"3\n1\n2\n2\nA         \n1\n1\n1\n1\n", "fewer headers than announced"},
      {"4\n1\n2\n3\n2\nA         \n1\n1\n2\n1\nB         \n2\n1\n2\n1\n",
       "two matrices over the same entry"},
      {"4\n1\n2\n3\n2\nA         \n1\n3\n1\n1\nB         \n2\n1\n1\n1\n",
       "one matrix inside another"},
      {"2\n1\n2\nA         \n1\n1\n1\n1\nB         \n1\n1\n1\n1\n", "two matrices at one start"},
      {"2\n1\n1\na         \n1\n1\n1\n1\n", "a lower-case name"},
      {"2\n1\n1\n1A        \n1\n1\n1\n1\n", "a name beginning with a digit"},
      {"2\n1\n1\nA B       \n1\n1\n1\n1\n", "a name with a blank inside"},
      {"2\n1\n1\nA-B       \n1\n1\n1\n1\n", "a name with a dash"},
      {"2\n1\n1\n          \n1\n1\n1\n1\n", "a name of blanks"},
      {"2\n1\n1\n A        \n1\n1\n1\n1\n", "a name after a blank"},
      {"3\n1\n2\n2\nTWIN      \n1\n1\n1\n1\nTWIN      \n2\n1\n1\n1\n", "two matrices of one name"},
  };
  // X takes entries 1-3, H 4-5 and Y 6-7. Deleting H leaves a hole, so a refusal that compacted
  // the pool on the way would show in the start of Y and in FirstFree.
  Store("X", 1, 3, [](int, int j) { return static_cast<Real>(-j); });
  Store("H", 1, 2, [](int, int) { return 5.0f; });
  Store("Y", 2, 1, [](int i, int) { return static_cast<Real>(i) / 4.0f; });
  Run("delete h");
  // One snapshot serves all cases, since a refused file may not leave a trace for the next one
  // either.
  const std::vector<Real> pool = PoolBelowFirstFree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WriteText("BAD.WOR", c.text);
    EXPECT_EQ(Run("restore 'bad'"), kIllegal);
    ExpectHeaders(Headers(), {{"Y", 6, 2, 1, MatrixKind::Plain, ""},
                              {"X", 1, 1, 3, MatrixKind::Plain, ""}});
    EXPECT_EQ(s.workspace.firstFree, 8);
    // The comparison covers the hole too, where the fives of H must still stand.
    EXPECT_EQ(PoolBelowFirstFree(), pool);
  }
}

TEST_F(WorkspaceFilesTest, StoreOnAnEmptyWorkspaceWritesNothing) {
  EXPECT_EQ(Run("store 'none'"), "\nCommand canceled : There is no workspace to store.\n");
  // The refusal comes before any file is created, so not even an empty one is left.
  EXPECT_TRUE(FolderContents().empty());
}

TEST_F(WorkspaceFilesTest, TheOverwriteQuestionDecidesBeforeTheFileIsRead) {
  const std::string question = "Do you really want to overwrite the workspace? <YES> ";
  // N holds 7 and OLD holds 3, both in entry 1, so that single entry tells which workspace is in
  // place.
  WriteText("NEW.WOR", "2\n7\n1\nN         \n1\n1\n1\n1\n");
  struct Case {
    const char* answer;
    bool replaced;
  };
  // Leading blanks are skipped. An empty answer and words such as "whatever" count as a yes; the
  // answers that keep the workspace begin with n or are "cancel".
  const Case cases[] = {
      {"", true}, {"yes", true}, {"  y", true}, {"whatever", true},
      {"no", false}, {"n", false}, {"   nope", false}, {"cancel", false},
  };
  // The question is asked only with warnings on and a workspace that is not empty. The setting
  // stays on after the loop until it is switched off below.
  s.settings.warnOn = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer '") + c.answer + "'");
    // Without this, a case after a yes would start with the restored N still there.
    ClearWorkspace(s.workspace);
    Store("OLD", 1, 1, [](int, int) { return 3.0f; });
    // The answer is the second input line, read when the question is asked.
    const std::string output = Run(std::string("restore 'new'\n") + c.answer);
    // Only the beginning is compared, as the text after the question may depend on the answer. An
    // output that is too short simply fails to match.
    EXPECT_EQ(output.substr(0, question.size()), question);
    EXPECT_EQ(NamesNewestFirst(),
              (std::vector<std::string>{c.replaced ? "N" : "OLD"}));
    EXPECT_EQ(s.workspace.pool[1], c.replaced ? 7.0f : 3.0f);
  }
  // An empty workspace is replaced without a question; so is any with
  // warnings off.
  ClearWorkspace(s.workspace);
  // Warnings are still on here, so the empty output shows that the empty workspace alone
  // suppresses the question.
  EXPECT_EQ(Run("restore 'new'"), "");
  EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"N"}));
  s.settings.warnOn = false;
  // Now the workspace is not empty, and the switched-off warnings are the only reason left for
  // asking nothing.
  Store("OLD", 1, 1, [](int, int) { return 3.0f; });
  EXPECT_EQ(Run("restore 'new'"), "");
  EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"N"}));
}

TEST_F(WorkspaceFilesTest, AMissingFileAfterAYesLeavesTheWorkspaceAsItWas) {
  s.settings.warnOn = true;
  Store("OLD", 1, 1, [](int, int) { return 3.0f; });
  const std::string output = Run("restore 'gone'\nyes");
  // The text is searched for and not compared whole, because the question comes before it in the
  // output.
  EXPECT_NE(output.find("Error : File does not exist."), std::string::npos) << output;
  // The yes permits the overwrite but does not clear anything by itself; OLD goes only once a file
  // has been read.
  EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"OLD"}));
  EXPECT_EQ(s.workspace.pool[1], 3.0f);
}

TEST_F(WorkspaceFilesSmallTest, AStoreThatFailsOnTheWayKeepsTheOldFile) {
  MakeSmallWorkspace();
  // The first run has no failure set. It only counts how many writes a complete Store of this
  // workspace makes.
  FailingFileSystem& probe = UseFileSystem(std::make_unique<FailingFileSystem>());
  ASSERT_EQ(Run("store 'count'"), "");
  // The number is copied out now, because the loop below installs other file systems in place of
  // this one.
  const int writes = probe.Count(FileOperation::Write);
  // A low count would leave the loop with few places to fail and prove little.
  ASSERT_GE(writes, 20);

  const std::string old = "old workspace text\n";
  // The failure moves through the Store step by step, so each point at which it can break off is
  // tried.
  for (const WriteFailure& f : EachWriteFailure(writes)) {
    SCOPED_TRACE(Traced(f));
    // The old file is put in place before the new file system is installed, so its own writing
    // does not use up the count to the failure.
    WriteText("OLD.WOR", old);
    // Each round needs a new file system whose count starts from the beginning.
    UseFileSystem(std::make_unique<FailingFileSystem>()).FailAt(f.operation, f.n);
    EXPECT_EQ(Run("store 'old'"), kNotWritten);
    EXPECT_EQ(ReadText("OLD.WOR"), old);
    // COUNT.WOR comes from the counting run. The exact list also shows that a broken Store leaves
    // no half-written file beside the old one.
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"COUNT.WOR", "OLD.WOR"}));
    EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"R", "E", "A"}));
  }
  // The file system of the last round is still installed, but its failure has already happened, so
  // the same command now succeeds and replaces the old text.
  EXPECT_EQ(Run("store 'old'"), "");
  EXPECT_EQ(ReadText("OLD.WOR"), kSmallFile);
}

TEST_F(WorkspaceFilesTest, ARestoreThatCannotReadChangesNothing) {
  WriteText("WS.WOR", kSmallFile);
  Store("X", 1, 1, [](int, int) { return 3.0f; });
  // The text has 401 characters, which sets the last places for a failure in the loop below.
  const int length = static_cast<int>(std::string(kSmallFile).size());
  // Counted in characters, 20 lies in the first entry, 200 in the header of R, and 398 and 401 in
  // the last line. Even a failure at the very end must discard what has been read.
  for (const int n : {1, 20, 200, length - 3, length}) {
    SCOPED_TRACE("read " + std::to_string(n));
    UseFileSystem(std::make_unique<FailingFileSystem>()).FailAt(FileOperation::Read, n);
    // The report differs from the one for a faulty file: a text that could not be read to its end
    // is not judged by its contents.
    EXPECT_EQ(Run("restore 'ws'"), kNotRead);
    EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"X"}));
    // X alone puts FirstFree at 2, while the file would have set it to 9.
    EXPECT_EQ(s.workspace.firstFree, 2);
    EXPECT_EQ(s.workspace.pool[1], 3.0f);
  }
  // A file that exists but cannot be opened gets the same report as one that fails while being
  // read.
  UseFileSystem(std::make_unique<FailingFileSystem>()).FailAt(FileOperation::OpenForReading, 1);
  EXPECT_EQ(Run("restore 'ws'"), kNotRead);
  EXPECT_EQ(NamesNewestFirst(), (std::vector<std::string>{"X"}));
}

}  // namespace
}  // namespace quelmar
