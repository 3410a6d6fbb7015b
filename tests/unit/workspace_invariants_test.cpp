// The workspace check: a sound workspace passes, and each way of breaking
// one is found and named.
#include "workspace/session_store.hpp"
#include "workspace/workspace.hpp"
#include "workspace/workspace_invariants.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/typed_session.hpp"

namespace quelmar {
namespace {

// Builds a small sound workspace through the ordinary creation calls, damages it and compares the
// exact text that the check returns. Make and MakeThree set up matrices whose pool positions can
// be worked out by hand, and Violations joins the reported lines into one string, empty for a
// sound workspace. The table test changes one thing per case, expects a single line, then mends
// the headers and empties the workspace so that the next case starts afresh. The last tests cover
// several faults at once and the form of the check that ends the process.
class WorkspaceInvariantsTest : public TypedSessionTest {
 protected:

  MatrixHeader* Make(const char* name, int rows, int cols) {
    MatrixHeader* h = CreateNamedMatrix(s, rows, cols, 0, MatrixName(name));
    EXPECT_NE(h, nullptr);
    return h;
  }

  // A, B (3 x 5, eigenvectors of a 3 x 3) and C, created in that order.
  void MakeThree() {
    // With an empty pool, A takes 4 entries at 1..4, B12 takes 15 at 5..19 and CNAME takes 4 at
    // 20..23, which leaves FirstFree at 24. The ranges in the expected messages below rest on
    // these positions.
    a = Make("A", 2, 2);
    b = Make("B12", 3, 5);
    b->kind = MatrixKind::Eigenvectors;
    b->sourceName = MatrixName("A");
    c = Make("CNAME", 1, 4);
  }

  // One line per violation, each closed by a newline, so comparing the whole string also catches a
  // violation that was reported in excess.
  std::string Violations() {
    std::string all;
    for (const std::string& line : FindWorkspaceViolations(s.workspace)) all += line + "\n";
    return all;
  }

  MatrixHeader* a = nullptr;
  MatrixHeader* b = nullptr;
  MatrixHeader* c = nullptr;
};

TEST_F(WorkspaceInvariantsTest, SoundWorkspacesPass) {
  EXPECT_EQ(Violations(), "");
  MakeThree();
  EXPECT_EQ(Violations(), "");
  // A hole, a compaction, a matrix without columns at FirstFree, a
  // matrix filling the pool after the others are gone.
  DeleteMatrix(s.workspace, b);
  EXPECT_EQ(Violations(), "");
  CompactPool(s.workspace);
  // Deleting B12 left the hole 5..19; compaction moves CNAME to 5..8 and FirstFree to 9. A matrix
  // without entries may start at FirstFree itself, where one with entries could not.
  Make("EMPTY", 3, 0);
  EXPECT_EQ(Violations(), "");
  ClearWorkspace(s.workspace);
  // The name uses all ten characters, so it has no trailing blanks, and 64 x 64 = 4096 entries
  // leave FirstFree one past the pool, its largest valid value.
  Make("Z123456789", 64, 64);
  EXPECT_EQ(s.workspace.firstFree, kPoolSize + 1);
  EXPECT_EQ(Violations(), "");
}

// One way to damage the workspace of MakeThree; apply receives the workspace and the headers a, b
// and c.
struct Corruption {
  const char* what;
  std::function<void(Workspace&, MatrixHeader*, MatrixHeader*, MatrixHeader*)> apply;
  const char* expected;  // a piece of the one violation reported
};

// A case must break one rule only, since the full text is compared. That is why several cases
// change fields together: with rows at -1, CNAME also gets count -4, so that count still equals
// rows x cols and only the sign is reported.
TEST_F(WorkspaceInvariantsTest, EachCorruptionIsFound) {
  const std::vector<Corruption> cases = {
      {"FirstFree too low for C", [](Workspace& ws, auto, auto, auto) { ws.firstFree = 20; },
       "\"CNAME     \" occupies 20..23, outside 1..19"},
      {"FirstFree beyond the pool",
       [](Workspace& ws, auto, auto, auto) { ws.firstFree = kPoolSize + 2; },
       "FirstFree 4098 outside 1..4097"},
      {"LastFree below zero", [](Workspace& ws, auto, auto, auto) { ws.lastFree = -1; },
       "LastFree -1 outside 0..4096"},
      {"start below 1", [](Workspace&, auto a, auto, auto) { a->start = 0; },
       "\"A         \" occupies 0..3, outside 1..23"},
      {"overlap", [](Workspace&, auto, auto b, auto) { b->start = 4; },
       "\"A         \" (1..4) overlaps \"B12       \" (4..18)"},
      {"count not rows x cols", [](Workspace&, auto a, auto, auto) { a->count = 3; },
       "\"A         \" has count 3 for 2 x 2"},
      {"negative rows", [](Workspace&, auto, auto, auto c) { c->rows = -1, c->count = -4; },
       "\"CNAME     \" has -1 rows and 4 columns"},
      {"negative columns", [](Workspace&, auto, auto, auto c) { c->cols = -1, c->count = -1; },
       "\"CNAME     \" has 1 rows and -1 columns"},
      {"no entries, start beyond FirstFree",
       [](Workspace&, auto, auto, auto c) { c->cols = 0, c->count = 0, c->start = 25; },
       "\"CNAME     \" without entries starts at 25, outside 1..24"},
      {"lower-case name", [](Workspace&, auto a, auto, auto) { a->name = MatrixName("a"); },
       "malformed name \"a         \""},
      {"name starting with a digit",
       [](Workspace&, auto a, auto, auto) { a->name = MatrixName("1A"); },
       "malformed name \"1A        \""},
      {"blank inside a name", [](Workspace&, auto a, auto, auto) { a->name = MatrixName("A B"); },
       "malformed name \"A B       \""},
      {"empty name", [](Workspace&, auto a, auto, auto) { a->name = MatrixName(""); },
       "malformed name \"          \""},
      {"control character",
       [](Workspace&, auto a, auto, auto) { a->name = MatrixName(std::string("A\x01", 2)); },
       "malformed name \"A\\x01        \""},
      {"duplicate name", [](Workspace&, auto, auto, auto c) { c->name = MatrixName("A"); },
       "two matrices are named \"A         \""},
      {"eigenvectors with the wrong width",
       [](Workspace&, auto, auto b, auto) { b->cols = 3, b->rows = 5; },
       "eigenvector matrix \"B12       \" is 5 x 3"},
      {"reduced without a source name",
       [](Workspace&, auto a, auto, auto) { a->kind = MatrixKind::Reduced; },
       "\"A         \" has the malformed source name \"          \""},
      {"unknown kind", [](Workspace&, auto a, auto, auto) { a->kind = static_cast<MatrixKind>(7); },
       "\"A         \" has kind 7"},
      {"older link not matched by newer", [](Workspace&, auto a, auto, auto c) { c->older = a; },
       "header \"CNAME     \": its older header \"A         \" does not lead back to it"},
      {"newer link not matched by older", [](Workspace&, auto, auto b, auto) { b->newer = b; },
       "header \"CNAME     \": its older header \"B12       \" does not lead back to it"},
      {"null link", [](Workspace&, auto, auto b, auto) { b->older = nullptr; },
       "header \"B12       \" has a null link"},
      {"empty workspace with FirstFree above 1",
       [](Workspace& ws, auto, auto, auto) {
         // This removes the three matrices, so a, b and c must not be used after this case has
         // been applied.
         ClearWorkspace(ws);
         ws.firstFree = 5;
       },
       "empty workspace with FirstFree 5"},
  };
  for (const Corruption& corruption : cases) {
    SCOPED_TRACE(corruption.what);
    MakeThree();
    ASSERT_EQ(Violations(), "");
    // Keep what is needed to mend the circle afterwards.
    const MatrixHeader savedA = *a;
    // Whole headers are copied, so that the links come back along with names, sizes and starts.
    const MatrixHeader savedB = *b;
    const MatrixHeader savedC = *c;
    corruption.apply(s.workspace, a, b, c);
    // Equality, not a search for a substring: a second violation caused by the same damage would
    // fail the case.
    EXPECT_EQ(Violations(), std::string(corruption.expected) + "\n");
    // The case that clears the workspace leaves no headers to write back to. In the others the
    // circle has to be whole again before the workspace is cleared below.
    if (s.workspace.newest != nullptr) {
      *a = savedA;
      *b = savedB;
      *c = savedC;
      // The value that MakeThree had produced, one past CNAME at 20..23.
      s.workspace.firstFree = 24;
    }
    // One case sets LastFree to -1, and the next round needs the whole pool again.
    s.workspace.lastFree = kPoolSize;
    ClearWorkspace(s.workspace);
  }
}

// The check goes on after its first finding. The expected order differs from the order of the
// changes: the count is reported first, then the malformed name, then the duplicate.
TEST_F(WorkspaceInvariantsTest, EveryViolationIsListed) {
  MakeThree();
  a->name = MatrixName("A-");
  // A smaller count shrinks the range of B12 to a single entry, so no overlap or range violation
  // joins the list.
  b->count = 1;
  c->name = MatrixName("B12");
  EXPECT_EQ(Violations(),
            "\"B12       \" has count 1 for 3 x 5\n"
            "malformed name \"A-        \"\n"
            "two matrices are named \"B12       \"\n");
  // Matches 3 x 5 again; the two changed names stay as they are until the test ends.
  b->count = 15;
}

using WorkspaceInvariantsDeathTest = TypedSessionTest;

// GoogleTest runs suites whose names end in DeathTest ahead of the others, hence the alias for the
// fixture.
TEST_F(WorkspaceInvariantsDeathTest, TheCheckingFormAbortsWithTheViolations) {
  AbortOnWorkspaceViolation(s.workspace, 9);  // sound: returns
  s.workspace.firstFree = 7;
  EXPECT_DEATH(AbortOnWorkspaceViolation(s.workspace, 9),
               "after command code 9:\n  empty workspace with FirstFree 7");
  // The aborting call runs in a child process, so this process still holds the 7 and has to put
  // back the value of an empty workspace.
  s.workspace.firstFree = 1;
}

}  // namespace
}  // namespace quelmar
