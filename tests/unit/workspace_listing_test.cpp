// The page's list of matrices after each of a run of commands, and the
// count of linked headers that tells it a command made a matrix, even one
// in the place of a deleted one.
#include <gtest/gtest.h>

#include <string>

#include "support/typed_session.hpp"
#include "workspace/workspace_listing.hpp"

namespace quelmar {
namespace {

class WorkspaceListingTest : public TypedSessionTest {};

TEST_F(WorkspaceListingTest, ListsNewestFirstAndCountsWhatCommandsMade) {
  EXPECT_EQ(WorkspaceListingJson(s.workspace), "[]");
  const std::string a = R"({"name":"A","rows":3,"cols":3,"kind":"matrix"})";
  const std::string aeig = R"({"name":"AEIG","rows":3,"cols":5,"kind":"eigenvectors","of":"A"})";
  const std::string b1 = R"({"name":"B1","rows":2,"cols":4,"kind":"matrix"})";
  const std::string r = R"({"name":"R","rows":2,"cols":4,"kind":"reduced","of":"B1"})";
  struct Step {
    const char* line;
    std::string listing;
    bool made;
  };
  const Step steps[] = {
      {"ide 3 a", "[" + a + "]", true},
      {"dia a", "[" + aeig + "," + a + "]", true},
      {"create 2 4 b1", "[" + b1 + "," + aeig + "," + a + "]", true},
      {"red b1 r", "[" + r + "," + b1 + "," + aeig + "," + a + "]", true},
      {"dis a", "[" + r + "," + b1 + "," + aeig + "," + a + "]", false},
      {"del a aeig b1", "[" + r + "]", false},
      {"del r", "[]", false},
      // The new A takes the deleted one's place in the pool.
      {"ide 3 a", "[" + a + "]", true},
  };
  for (const Step& step : steps) {
    const long long linked = s.workspace.linked;
    RunLine(step.line);
    EXPECT_EQ(s.workspace.linked != linked, step.made) << step.line;
    EXPECT_EQ(WorkspaceListingJson(s.workspace), step.listing) << step.line;
  }
}

}  // namespace
}  // namespace quelmar
