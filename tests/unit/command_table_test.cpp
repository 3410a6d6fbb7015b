// The command table as the one source of the commands: every row that has
// a key carries the word and category Help and completion derive from it,
// and one lookup finds a command's key in a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/command_table.hpp"
#include "base/console_line.hpp"
#include "console/line_rules.hpp"

namespace quelmar {
namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = IsLowerLetter(c) ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

TEST(CommandTableTest, EveryKeyedRowHasACategoryAndAWordBeginningWithItsKey) {
  for (int code = 0; code < kCommandCount; ++code) {
    SCOPED_TRACE(code);
    const CommandRow& row = Command(code);
    if (code == 36) {
      EXPECT_TRUE(row.key.empty());
      EXPECT_TRUE(row.word.empty());
      EXPECT_EQ(row.category, HelpCategory::None);
      continue;
    }
    ASSERT_EQ(row.key.size(), 3u);
    ASSERT_GE(row.word.size(), 3u);
    EXPECT_EQ(Upper(row.word.substr(0, 3)), row.key);
    EXPECT_NE(row.category, HelpCategory::None);
    EXPECT_NE(row.category, HelpCategory::Overview);
    // One of nine places on the first or second menu line.
    EXPECT_TRUE(row.menuPlace / 10 == 1 || row.menuPlace / 10 == 2) << int(row.menuPlace);
    EXPECT_NE(row.menuPlace % 10, 0) << int(row.menuPlace);
  }
}

CommandLineBuffer LineWith(std::string_view text, int column) {
  CommandLineBuffer line;
  for (std::size_t i = 0; i < text.size(); ++i) line[column + static_cast<int>(i)] = text[i];
  return line;
}

TEST(CommandTableTest, TheLookupFindsEveryKeyInAnyColumnWhereItFits) {
  for (int code = 0; code < kCommandCount; ++code) {
    const std::string_view key = Command(code).key;
    if (key.empty()) continue;
    SCOPED_TRACE(key);
    EXPECT_EQ(CommandCodeAt(LineWith(key, 1), 1), code);
    EXPECT_EQ(CommandCodeAt(LineWith(std::string(key) + "XYZ", 9), 9), code);
    EXPECT_EQ(CommandCodeAt(LineWith(key, kLineWidth - 2), kLineWidth - 2), code);
  }
}

TEST(CommandTableTest, TheLookupFindsNothingWhereNoKeyStands) {
  struct Case {
    const char* text;
    int column;  // where the text is written
    int pos;     // where the key is looked for
  };
  const Case cases[] = {
      {"", 1, 1},                             // a blank line: code 36's empty key never counts
      {"XYZ", 1, 1},                          // no command's key
      {"add", 1, 1},                          // the line is upper case by now
      {"AD D", 1, 1},                         // a key broken by a blank
      {"ADD", 1, 2},                          // looked for in the wrong column
      {"ADD", 1, 0},                          // column 0 is no column
      {"ADD", kLineWidth - 1, kLineWidth - 1},  // the key would pass column 80
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.pos));
    EXPECT_EQ(CommandCodeAt(LineWith(c.text, c.column), c.pos), kNoCommand);
  }
}

TEST(CommandTableTest, CompletionOffersEveryCommandsWordInUpperCase) {
  const std::vector<std::string> words = {
      "ADD",       "APPEND",         "AUGMENT",   "CANCEL",       "CHANGE",
      "COLUMNS",   "COPY",           "CREATE",    "DECIMAL",      "DELETE",
      "DESCRIBE",  "DIAGONALIZE",    "DISPLAY",   "DOMINANT",     "ECHO",
      "END",       "ENTER",          "EXIT",      "EXPONENTIATE", "GET",
      "HEIGHT",    "HELP",           "IDENTITY",  "INSERT",       "INVERT",
      "LINEARLYCOMBINE", "LIST",     "MULTIPLY",  "NOECHO",       "NOWARN",
      "NULLSPACE", "ORTHONORMALIZE", "QUIT",      "REDUCE",       "RENAME",
      "RESTORE",   "RETRIEVE",       "ROWS",      "SAVE",         "SCALARMULTIPLY",
      "SOLVE",     "STORE",          "SUBTRACT",  "TRANSPOSE",    "WARN",
      "WIDTH",     "WORKSPACE",      "ZERO"};
  EXPECT_EQ(CommandWords(), words);
}

}  // namespace
}  // namespace quelmar
