// The rules both typing consoles follow: the prompt's kind, what Ctrl-C
// and the end make of a line, and Tab completion as readline applies it,
// so that the page's line editor behaves as the native terminal does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/line_rules.hpp"
#include "support/temporary_folder.hpp"
#include "support/typed_session.hpp"

namespace quelmar {
namespace {

// The kind is decided by the whole ending, trailing blank included: "\nCommand: " and "Command: "
// are both Command, while "Command:" without the blank is Other. The Entry prompt ends in "> "
// just as the help and quit questions do and must still be Other, so that short ending alone may
// not decide.
TEST(LineRulesTest, PromptKindIsKnownByHowThePromptEnds) {
  const struct {
    std::string prompt;
    PromptKind kind;
  } cases[] = {
      {"\nCommand: ", PromptKind::Command},
      {"Command: ", PromptKind::Command},
      {"Save \"FileName\": ", PromptKind::FileName},
      {"Enter name of command or category on which you want help <NONE> ",
       PromptKind::HelpQuestion},
      {"Do you really want to quit the program? <YES> ", PromptKind::QuitQuestion},
      {"Entry ( 1, 1): <     0.  > ", PromptKind::Other},
      {"Command:", PromptKind::Other},
      {"", PromptKind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    EXPECT_EQ(KindOfPrompt(c.prompt), c.kind);
  }
}

// Each row pairs a prompt and a way of ending the line with the full decision. Ctrl-C at Command
// asks again with an empty line, while at the quit question it answers "NO". The end of input
// becomes "QUIT" at Command but withdraws the other prompts listed with it. Only a line typed at
// Command goes to the history.
TEST(LineRulesTest, InterruptAndEndFollowThePrompt) {
  const struct {
    PromptKind kind;
    LineEnd end;
    bool again;
    std::string line;
    bool withdrawn;
    bool toHistory;
  } cases[] = {
      {PromptKind::Command, LineEnd::Typed, false, "dis a", false, true},
      {PromptKind::Command, LineEnd::Interrupted, true, "", false, false},
      {PromptKind::Command, LineEnd::Ended, false, "QUIT", false, false},
      {PromptKind::QuitQuestion, LineEnd::Typed, false, "dis a", false, false},
      {PromptKind::QuitQuestion, LineEnd::Interrupted, false, "NO", false, false},
      {PromptKind::QuitQuestion, LineEnd::Ended, false, "", true, false},
      {PromptKind::HelpQuestion, LineEnd::Interrupted, false, "", true, false},
      {PromptKind::HelpQuestion, LineEnd::Ended, false, "", true, false},
      {PromptKind::FileName, LineEnd::Typed, false, "dis a", false, false},
      {PromptKind::Other, LineEnd::Interrupted, false, "", true, false},
      {PromptKind::Other, LineEnd::Ended, false, "", true, false},
  };
  for (const auto& c : cases) {
    // The trace packs both enums into one number, kind in the tens and end in the units, which
    // stays unambiguous while LineEnd has values below 10.
    SCOPED_TRACE(static_cast<int>(c.kind) * 10 + static_cast<int>(c.end));
    // Every row passes the same text, so an expected line other than "dis a" shows that the typed
    // text was dropped or replaced.
    const LineDecision d = DecideLine(c.kind, c.end, "dis a");
    EXPECT_EQ(d.again, c.again);
    EXPECT_EQ(d.line, c.line);
    EXPECT_EQ(d.withdrawn, c.withdrawn);
    EXPECT_EQ(d.toHistory, c.toHistory);
  }
  // What the history would not keep is not offered to it.
  for (const std::string& line : {std::string("   "), std::string(4097, 'x')}) {
    // The line must still come back whole; being blank or 4097 characters long costs it only its
    // place in the history.
    const LineDecision d = DecideLine(PromptKind::Command, LineEnd::Typed, line);
    EXPECT_EQ(d.line, line);
    EXPECT_FALSE(d.toHistory);
  }
}

// Blank, apostrophe and comma break words, but a slash does not: in "ret 'sub/in" the word starts
// at 5, after the apostrophe at 4. A break right before the cursor gives an empty word, so "dis
// a(1," yields 8. Text after the cursor plays no part.
TEST(LineRulesTest, TheWordCompletedStartsAfterTheLastBreak) {
  EXPECT_EQ(CompletionWordStart("dis ab", 6), 4U);
  EXPECT_EQ(CompletionWordStart("ret 'sub/in", 11), 5U);
  EXPECT_EQ(CompletionWordStart("dis a(1,", 8), 8U);
  EXPECT_EQ(CompletionWordStart("dis abc def", 7), 4U);
  EXPECT_EQ(CompletionWordStart("in", 2), 0U);
}

// One press of Tab: the state before it, then the result expected.
struct Step {
  std::string line;
  std::size_t cursor;  // npos: the end
  PromptKind kind;
  // Whether the previous key was a Tab that changed nothing. The caller supplies it, so a step
  // stands alone and does not depend on the step before it in the table.
  bool afterUnchangedTab;
  std::string completed;  // the line after the Tab
  // Compared as a vector, so order and letter case count as well as the names.
  std::vector<std::string> listed;
};

class CompletionTest : public ::testing::Test {
 protected:
  // Runs each step as a separate call. The workspace may be null, as in the tests that need no
  // matrix names.
  void Check(const std::vector<Step>& steps, const Workspace* workspace) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.line + " / tab after tab: " + (step.afterUnchangedTab ? "yes" : "no"));
      const std::size_t cursor = step.cursor == std::string::npos ? step.line.size() : step.cursor;
      const CompletionStep got =
          CompleteLine(step.line, cursor, step.kind, workspace, step.afterUnchangedTab);
      EXPECT_EQ(got.line, step.completed);
      // The changed flag is derived from the two lines, so a step that only lists must report
      // false.
      EXPECT_EQ(got.changed, step.completed != step.line);
      EXPECT_EQ(got.listed, step.listed);
      // The cursor is checked only when it began at the end and nothing was listed; then it must
      // follow the added text to the new end.
      if (step.cursor == std::string::npos && got.listed.empty()) {
        EXPECT_EQ(got.cursor, got.line.size());
      }
    }
  }
  static constexpr std::size_t kEnd = std::string::npos;
};

// Completed text takes the case of what was typed: "inv" gives "invert " and "INV" gives "INVERT
// ". A sole match also gets a blank, so the next word can follow at once.
TEST_F(CompletionTest, CommandAndHelpWords) {
  Check({
            {"inv", kEnd, PromptKind::Command, false, "invert ", {}},
            {"INV", kEnd, PromptKind::Command, false, "INVERT ", {}},
            // Ambiguous: nothing to add, so the next Tab lists.
            {"di", kEnd, PromptKind::Command, false, "di", {}},
            {"di", kEnd, PromptKind::Command, true, "di", {"diagonalize", "display"}},
            // A single word is never listed, even after a Tab.
            {"inv", kEnd, PromptKind::Command, true, "invert ", {}},
            // Only the first word at the command prompt is a command.
            {"dis inv", kEnd, PromptKind::Command, false, "dis inv", {}},
            {"help comp", kEnd, PromptKind::Command, false, "help computing ", {}},
            {"HELP OV", kEnd, PromptKind::Command, false, "HELP OVERVIEW ", {}},
            {"help overview d", kEnd, PromptKind::Command, true, "help overview d", {}},
            {"op", kEnd, PromptKind::HelpQuestion, true, "operating ", {}},
            {"o", kEnd, PromptKind::HelpQuestion, true, "o",
             {"operating", "orthonormalize", "overview"}},
            {"inv", kEnd, PromptKind::Other, false, "inv", {}},
        },
        nullptr);
}

TEST_F(CompletionTest, MatrixNamesCommonBeginningThenList) {
  TypedSession session;
  // Two names share "abc" and the third stands alone, which gives one case that stops at a common
  // beginning and one that completes fully. With no word typed, the list shows the names in
  // capitals.
  session.RunCommands("ide 2 abc1\nide 2 abc2\nide 2 dd\n");
  Check({
            {"dis a", kEnd, PromptKind::Command, false, "dis abc", {}},
            {"dis abc", kEnd, PromptKind::Command, false, "dis abc", {}},
            {"dis abc", kEnd, PromptKind::Command, true, "dis abc", {"abc1", "abc2"}},
            {"dis d", kEnd, PromptKind::Command, false, "dis dd ", {}},
            {"mul dd,a", kEnd, PromptKind::Command, false, "mul dd,abc", {}},
            // Inside the line the completed word gets no blank.
            {"dis d z", 5, PromptKind::Command, false, "dis dd z", {}},
            {"", kEnd, PromptKind::Other, true, "", {"ABC1", "ABC2", "DD"}},
            // Help's words are not matrix names.
            {"help d", kEnd, PromptKind::Command, false, "help d", {}},
        },
        &session.s.workspace);
}

// Lower-case names and names without a dot are not offered, and .HID.MAT appears only once the dot
// is typed. A sole file gets its closing apostrophe and a blank, but a directory gets only a
// slash, so that the path can go on. "M" after an unchanged Tab stays "M" although both names
// begin with "MI": with several matches that Tab lists and leaves the line alone.
TEST_F(CompletionTest, FileNamesTheProgramCanOpen) {
  // The names created below are relative, so this object has to come first and live until the
  // checks are done.
  TemporaryFolder folder;
  std::filesystem::create_directories("SUB");
  std::filesystem::create_directories("low");
  for (const char* name : {"MINE.MAT", "MIX.WOR", "lower.mat", "NODOT", "SUB/INNER.MAT", ".HID.MAT"}) {
    TemporaryFolder::WriteText(name, "x");
  }
  Check({
            {"ret 'mi", kEnd, PromptKind::Command, false, "ret 'mi", {}},
            {"ret 'mine", kEnd, PromptKind::Command, false, "ret 'mine.mat' ", {}},
            {"ret '", kEnd, PromptKind::Command, true, "ret '", {"MINE.MAT", "MIX.WOR", "SUB/"}},
            {"ret 'lo", kEnd, PromptKind::Command, false, "ret 'lo", {}},
            {"ret 'NOD", kEnd, PromptKind::Command, false, "ret 'NOD", {}},
            {"ret 's", kEnd, PromptKind::Command, false, "ret 'sub/", {}},
            {"ret 'sub/", kEnd, PromptKind::Command, false, "ret 'sub/inner.mat' ", {}},
            {"ret '.", kEnd, PromptKind::Command, false, "ret '.HID.MAT' ", {}},
            // At the "FileName" prompt the apostrophe comes too, and the
            // list leaves it out.
            {"", kEnd, PromptKind::FileName, false, "'", {}},
            {"'", kEnd, PromptKind::FileName, true, "'", {"MINE.MAT", "MIX.WOR", "SUB/"}},
            {"M", kEnd, PromptKind::FileName, true, "M", {"MINE.MAT", "MIX.WOR"}},
            {"MIN", kEnd, PromptKind::FileName, false, "'MINE.MAT' ", {}},
        },
        nullptr);
}

TEST(CompletionListingTest, ColumnsTopToBottomTwoBlanksApart) {
  // Each cell is as wide as the longest name plus two, here 6, and the padding stays even after
  // the last name because the line has room for more columns.
  EXPECT_EQ(CompletionListing({"abc1", "abc2"}, 80), "abc1  abc2  \n");
  EXPECT_EQ(CompletionListing({"reduce", "rename", "restore", "retrieve", "rows"}, 80),
            "reduce    rename    restore   retrieve  rows      \n");
  // Three columns of 8 fit in 24 only as two: a full line would wrap.
  EXPECT_EQ(CompletionListing({"aaaaaa", "bb", "cc", "dd", "ee"}, 24),
            "aaaaaa  dd\n"
            "bb      ee\n"
            "cc      \n");
  // A name wider than the screen still gets one column, uncut. The last column that fits is not
  // padded, hence no blanks after "b".
  EXPECT_EQ(CompletionListing({"aaaaaaaaaa", "b"}, 8), "aaaaaaaaaa\nb\n");
}

}  // namespace
}  // namespace quelmar
