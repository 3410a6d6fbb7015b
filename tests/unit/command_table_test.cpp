// The command table as the one source of the commands: every row that has
// a key carries the word and category Help and completion derive from it.
#include <gtest/gtest.h>

#include <string>

#include "interpreter/base/command_table.hpp"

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

}  // namespace
}  // namespace quelmar
