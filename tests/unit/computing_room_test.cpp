// The room the computing commands ask for: each needs exactly its result
// and its scratch vectors beside the argument copies, and its scratch
// stays inside that room.
#include <string>
#include <vector>

#include "computing_commands_support.hpp"
#include "workspace/workspace.hpp"

namespace quelmar::computing_test {
namespace {

const char* const kFull =
    "\nCommand canceled : The workspace is full; delete some matrices.\n";

struct RoomCase {
  const char* command;
  const char* result;
  int needed;  // entries that must be free once the copies are made
};

const Rows kSquare = {{4, 7}, {2, 6}};
const Rows kWide = {{1, 2, 3}, {4, 5, 7}};
const Rows kColumn = {{1}, {2}};

// n, p: rows and columns of A; q: columns of B.
const RoomCase kCases[] = {
    {"inv a", "AINV", 2},         // n
    {"red a", "ARED", 4},         // n p + 2p - n p
    {"red w", "WRED", 6},         // the same for a wide matrix
    {"sol a b", "BSOL", 2},       // p q + n - n q
    {"sol 1 a b", "BSOL", 8},     // p q + 2p + n
    {"nul w", "WNUL", 13},        // p (p - r) + 2p + 2n
    {"ort w", "WORT", 12},        // n r + 2p + n
    {"ort 1 w", "WORT", 10},
};

class ComputingRoomTest : public ComputingTest {
 protected:
  static constexpr float kSentinel = -12345.0f;

  // The arguments, then a filler that leaves `free` entries free once the
  // argument copies of the command are made.
  MatrixHeader* Prepare(const std::string& command, int free) {
    ClearWorkspace(s.workspace);
    Store("A", kSquare);
    Store("B", kColumn);
    Store("W", kWide);
    int copies = 0;
    if (command.find(" a") != std::string::npos) copies += 4;
    if (command.find(" b") != std::string::npos) copies += 2;
    if (command.find(" w") != std::string::npos) copies += 6;
    const int stored = 4 + 2 + 6;
    const int filler = kPoolSize - stored - copies - free;
    return Store("F", Rows(filler, std::vector<float>(1, kSentinel)));
  }

  std::vector<float> Entries(const char* name) {
    std::vector<float> v;
    const MatrixHeader* h = Find(name);
    if (h == nullptr) return v;
    for (int k = 0; k < h->count; ++k) v.push_back(s.workspace.pool[h->start + k]);
    return v;
  }

  bool FillerIntact() {
    const MatrixHeader* f = Find("F");
    for (int k = 0; k < f->count; ++k) {
      if (s.workspace.pool[f->start + k] != kSentinel) return false;
    }
    return true;
  }
};

TEST_F(ComputingRoomTest, ExactlyTheRoomOfResultAndScratchIsEnough) {
  for (const RoomCase& c : kCases) {
    Prepare(c.command, 1000);
    Run(c.command);
    const std::vector<float> roomy = Entries(c.result);
    ASSERT_FALSE(roomy.empty()) << c.command;

    Prepare(c.command, c.needed);
    Run(c.command);
    EXPECT_EQ(Entries(c.result), roomy) << c.command;
    EXPECT_TRUE(FillerIntact()) << c.command;
    // The arguments as stored are never touched.
    EXPECT_EQ(Entries("A"), (std::vector<float>{4, 2, 7, 6})) << c.command;
    EXPECT_EQ(Entries("W"), (std::vector<float>{1, 4, 2, 5, 3, 7}))
        << c.command;
  }
}

TEST_F(ComputingRoomTest, OneEntryLessIsFull) {
  for (const RoomCase& c : kCases) {
    Prepare(c.command, c.needed - 1);
    const int room = WorkspaceRoom(s.workspace);
    EXPECT_EQ(Run(c.command), kFull) << c.command;
    EXPECT_EQ(Find(c.result), nullptr) << c.command;
    EXPECT_EQ(WorkspaceRoom(s.workspace), room) << c.command;
    EXPECT_TRUE(FillerIntact()) << c.command;
  }
}

}  // namespace
}  // namespace quelmar::computing_test
