// Infinities and NaNs, made the way a user makes them (products and powers
// that overflow), passed through every command that can receive them: no
// crash, no undefined behaviour (the sanitizers), no hang (a watchdog),
// and the files written with them read back the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "file_commands_support.hpp"
#include "storage/group_storage.hpp"
#include "workspace/workspace.hpp"
#include "workspace/workspace_invariants.hpp"

namespace quelmar {
namespace {

class NonFiniteTest : public FileCommandTest {
 protected:
  void SetUp() override {
    FileCommandTest::SetUp();
    // A command that never ends kills the test instead of the test run.
    std::signal(SIGALRM, SIG_DFL);
    alarm(120);
    MakeMatrices();
  }
  // BIG = (1e30 -1e30; 3e30 2): its square and cube overflow. M: P beside
  // the identity; Z: the 5 x 5 identity with N and P put in two corners.
  void MakeMatrices() {
    ASSERT_EQ(Run("enter 2 2 big\n\n1e30\n-1e30\n3e30\n2").find("Error"), std::string::npos);
    for (const char* line : {"mul big big p", "exp big 3 e", "sub p p n", "ide 2 i", "aug p i m",
                             "ide 5 z", "ins n z(1-2,4-5)", "ins p z(4-5,1-2)"}) {
      ASSERT_EQ(Run(line), "") << line;
    }
  }
  void TearDown() override {
    alarm(0);
    FileCommandTest::TearDown();
  }

  // The entries of a stored matrix, column by column.
  std::vector<Real> Entries(const char* name) const {
    const MatrixHeader* h = FindMatrix(s.workspace, MatrixName(name));
    if (h == nullptr) return {};
    return std::vector<Real>(s.workspace.pool.entry.begin() + h->start,
                             s.workspace.pool.entry.begin() + h->start + h->count);
  }

  // Equal as a file keeps them: the same infinities, NaN for NaN, and the
  // finite values here are small integers, written exactly.
  static bool SameValues(const std::vector<Real>& a, const std::vector<Real>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (std::isnan(a[k]) ? !std::isnan(b[k]) : a[k] != b[k]) return false;
    }
    return true;
  }

  static int Count(const std::vector<Real>& values, bool (*what)(Real)) {
    int n = 0;
    for (const Real v : values) n += what(v) ? 1 : 0;
    return n;
  }
};

// A word for a value beyond the reals other than the number writer's own
// ("nan", "-nan", "inf", "infinity" of the C library), also where a letter
// or digit follows it (the determinant's mantissa has its exponent behind).
bool HasLibraryWords(const std::string& text) {
  static const std::regex words("\\b(nan|inf)", std::regex::icase);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), words);
       it != std::sregex_iterator(); ++it) {
    if (it->str() != "NaN" && it->str() != "Inf") return true;
  }
  return false;
}

bool IsNaN(Real v) { return std::isnan(v); }
bool IsInf(Real v) { return std::isinf(v); }

TEST_F(NonFiniteTest, OverflowMakesInfinitiesAndTheirDifferenceNaNs) {
  EXPECT_EQ(Count(Entries("P"), IsInf), 4);
  EXPECT_EQ(Count(Entries("N"), IsNaN), 4);
  EXPECT_GE(Count(Entries("E"), IsInf) + Count(Entries("E"), IsNaN), 4);
  EXPECT_EQ(Count(Entries("M"), IsInf), 4);
  EXPECT_EQ(Count(Entries("Z"), IsInf), 4);
  EXPECT_EQ(Count(Entries("Z"), IsNaN), 4);
}

// Every field holds the number writer's word, at every number of decimal
// places.
TEST_F(NonFiniteTest, DisplayWritesTheWordsInTheirFields) {
  for (const int places : {0, 2, 5}) {
    SCOPED_TRACE(places);
    Run("decimal " + std::to_string(places));
    const std::string shown = Run("display m");
    EXPECT_NE(shown.find(" Inf "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" -Inf "), std::string::npos) << shown;
    EXPECT_NE(Run("display n").find(" NaN "), std::string::npos);
    EXPECT_FALSE(HasLibraryWords(Run("display z")));
  }
}

// The computing, algebraic and eigenvalue commands take them like any
// other value: each ends, leaves a sound workspace, and writes no text of
// the C library ("nan", "inf") where the program's words belong.
TEST_F(NonFiniteTest, EveryComputingCommandEndsWithThem) {
  const std::vector<std::string> commands = {"add p n r1",    "sub m m r2",
                                             "sca 2 n r3",    "lin 1 p -1 e r4",
                                             "mul p n r5",    "mul z z r6",
                                             "exp z 7 r7",    "tra m r8",
                                             "red p",         "red n",
                                             "red z",         "red m",
                                             "inv p",         "inv n",
                                             "inv z",         "sol p big r9",
                                             "sol big p r10", "sol z z r11",
                                             "sol m(,1-2) i", "nul p",
                                             "nul n",         "nul m",
                                             "nul z",         "ort p",
                                             "ort m",         "ort z",
                                             "dia p",         "dia n",
                                             "dia e",         "dia z",
                                             "dom p",         "dom n",
                                             "dom z",         "dom e",
                                             "col 1 4 m r12", "row 2 z r13",
                                             "cop z r14",     "ins n m(1-2,3-4)",
                                             "describe all",  "workspace"};
  for (const char* places : {"decimal 2", "decimal 5"}) {
    Run(places);
    for (const std::string& command : commands) {
      SCOPED_TRACE(command);
      const std::string output = Run(command);
      EXPECT_FALSE(HasLibraryWords(output)) << output;
      EXPECT_EQ(FindWorkspaceViolations(s.workspace), std::vector<std::string>{});
    }
    Run("delete all");
    MakeMatrices();
  }
}

// Save and Retrieve, Store and Restore, Append and Get: what is written is
// read back, infinity for infinity and NaN for NaN.
TEST_F(NonFiniteTest, FilesKeepThemAsTheyAre) {
  const std::vector<Real> m = Entries("M");
  const std::vector<Real> z = Entries("Z");
  const std::vector<Real> n = Entries("N");

  ASSERT_EQ(Run("save m 'm'"), "");
  ASSERT_EQ(Run("retrieve 'm' m2"), "");
  EXPECT_TRUE(SameValues(Entries("M2"), m));

  ASSERT_EQ(Run("store 'w'"), "");
  Run("delete all");
  ASSERT_EQ(Run("restore 'w'"), "");
  EXPECT_TRUE(SameValues(Entries("M"), m));
  EXPECT_TRUE(SameValues(Entries("Z"), z));
  EXPECT_TRUE(SameValues(Entries("N"), n));

  ASSERT_EQ(Run("append m z"), "");
  EndOfRunGroupStorage(s);
  std::filesystem::rename("TEMP.DAT", "GROUP.DAT");
  ASSERT_EQ(Run("get 1 g1"), "");
  ASSERT_EQ(Run("get 2 g2"), "");
  // The group storage file is written row by row; Get stores column-major.
  EXPECT_TRUE(SameValues(Entries("G1"), m));
  EXPECT_TRUE(SameValues(Entries("G2"), z));
  // And the next first Append copies it whole.
  ASSERT_EQ(Run("append n"), "");
  EXPECT_TRUE(s.appendStarted);
}

}  // namespace
}  // namespace quelmar
