// The controlling commands in whole runs, checked against the state they
// leave: the start settings, the settings Decimal, Height and Width make,
// and what Delete leaves stored.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/typed_session.hpp"

namespace quelmar {
namespace {

// A whole run of typed lines in a session of its own.
struct TypedRun : TypedSession {
  explicit TypedRun(const std::string& typed) : TypedSession(typed) { RunWholeSession(); }
};

TEST(ControllingCommandsTest, StartsWithTheBannerAndTheStartSettings) {
  TypedRun run("");
  EXPECT_EQ(run.out.str(), "\nQuelmar\n\nCommand: \n");
  const SessionSettings& set = run.s.settings;
  EXPECT_EQ(set.decimalPlaces, 2);
  EXPECT_EQ(set.roundingScale, 100.0f);
  EXPECT_EQ(set.fieldWidth, 9);
  EXPECT_EQ(set.screenHeight, 24);
  EXPECT_EQ(set.screenWidth, 80);
  EXPECT_TRUE(set.echoOn);
  EXPECT_TRUE(set.warnOn);
  EXPECT_FALSE(set.quitRequested);
}

struct DecimalCase {
  const char* typed;
  int places;
  Real scale;
  int width;
};

TEST(ControllingCommandsTest, DecimalSetsPlacesScaleAndWidth) {
  const DecimalCase cases[] = {
      {"dec 0\n", 0, 1.0f, 7},
      {"dec 1\n", 1, 10.0f, 8},
      {"dec 4\n", 4, 10000.0f, 11},
      {"dec 5\n", 5, 100000.0f, 13},
      // A bare Decimal with an empty answer restores two places.
      {"dec 5\ndec\n\n", 2, 100.0f, 9},
      // An answer that is no integer leaves the optional item out.
      {"dec 5\ndec\nx\n", 2, 100.0f, 9},
  };
  for (const DecimalCase& c : cases) {
    SCOPED_TRACE(c.typed);
    TypedRun run(c.typed);
    EXPECT_EQ(run.s.settings.decimalPlaces, c.places);
    EXPECT_EQ(run.s.settings.roundingScale, c.scale);
    EXPECT_EQ(run.s.settings.fieldWidth, c.width);
  }
  // Far beyond the range of a single-precision power of ten the scale is
  // not used, but it stays a finite number.
  TypedRun run("dec 9999\n");
  EXPECT_EQ(run.s.settings.decimalPlaces, 9999);
  EXPECT_EQ(run.s.settings.fieldWidth, 13);
  EXPECT_TRUE(run.s.settings.roundingScale > 0.0f &&
              std::isfinite(run.s.settings.roundingScale));
}

struct ScreenCase {
  const char* typed;
  int height, width;
};

TEST(ControllingCommandsTest, HeightAndWidthTakeTheirIntegerOrTheDefault) {
  const ScreenCase cases[] = {
      {"hei 30\nwid 40\n", 30, 40},
      {"hei 30\nwid 40\nhei\n\nwid\n\n", 24, 80},
      // A five-digit word is a real: the optional integer is left out.
      {"hei 30\nhei 12345\n", 24, 80},
      // Zero is refused and asked for again.
      {"hei 0\n7\nwid 0\n0\n9999\n", 7, 9999},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.typed);
    TypedRun run(c.typed);
    EXPECT_EQ(run.s.settings.screenHeight, c.height);
    EXPECT_EQ(run.s.settings.screenWidth, c.width);
  }
}

struct DeleteCase {
  const char* typed;
  std::vector<std::string> left;
};

TEST(ControllingCommandsTest, DeleteRemovesEachNamedMatrixOnce) {
  const std::string three = "cre 2 2 a\ncre 2 2 b\ncre 2 2 c\n";
  const DeleteCase cases[] = {
      {"del a a\n", {"C", "B"}},
      {"del c a c a b c\n", {}},
      {"del b all\n", {"C", "A"}},
      {"del all b\n", {}},
      {"del all\n", {}},
      {"del\nc x a\n", {"B"}},
      // A submatrix is refused and the list asked for again.
      {"del a(1,1)\nb\n", {"C", "A"}},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.typed);
    TypedRun run(three + c.typed);
    EXPECT_EQ(run.NamesNewestFirst(), c.left);
  }
}

}  // namespace
}  // namespace quelmar
