// The history kept between runs at a terminal: where the environment puts
// it, the lines it keeps and the file it writes.
#include "console/command_history.hpp"

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/file_layer.hpp"
#include "support/temporary_folder.hpp"

namespace quelmar {
namespace {

// Ends each line with a newline, the last one too, so that one line "list" gives "list\n" and an
// empty deque gives an empty text, the form in which the saved file is compared.
std::string Lines(const std::deque<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// When stat fails the result is 01000000, a bit outside the mask 07777, so a missing file can
// match no mode that a test expects.
unsigned Mode(const std::string& name) {
  struct stat info {};
  return stat(name.c_str(), &info) == 0 ? info.st_mode & 07777 : 01000000;
}

TEST(HistoryPlace, FollowsTheEnvironment) {
  // A null pointer stands for a variable that is not set, which differs from an empty one: with
  // quelmarHistory unset the other two decide, with it empty there is no history.
  struct Case {
    const char* quelmarHistory;
    const char* stateHome;
    const char* home;
    std::optional<std::string> file;
    // Outermost first, since each folder lies inside the one before it. An absolute state folder
    // such as /s is not listed itself, just the quelmar folder inside it.
    std::vector<std::string> folders;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, "/h", "/h/.local/state/quelmar/history",
       {"/h/.local", "/h/.local/state", "/h/.local/state/quelmar"}},
      {nullptr, "/s", "/h", "/s/quelmar/history", {"/s/quelmar"}},
      // Only an absolute folder counts.
      {nullptr, "s", "/h", "/h/.local/state/quelmar/history",
       {"/h/.local", "/h/.local/state", "/h/.local/state/quelmar"}},
      {nullptr, "", "/h", "/h/.local/state/quelmar/history",
       {"/h/.local", "/h/.local/state", "/h/.local/state/quelmar"}},
      {nullptr, nullptr, "h", std::nullopt, {}},
      {nullptr, nullptr, nullptr, std::nullopt, {}},
      // The variable wins, as given; empty, there is no history.
      {"my/hist", "/s", "/h", "my/hist", {}},
      {"", "/s", "/h", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const std::optional<HistoryPlace> place = HistoryPlaceFrom(c.quelmarHistory, c.stateHome, c.home);
    // Null pointers are replaced by a word because a std::string cannot be built from one.
    SCOPED_TRACE(std::string(c.quelmarHistory ? c.quelmarHistory : "(unset)") + " " +
                 (c.stateHome ? c.stateHome : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    // A mismatch has to end the test here, since the comparisons below read through both
    // optionals.
    ASSERT_EQ(place.has_value(), c.file.has_value());
    if (!place) continue;
    EXPECT_EQ(place->file, *c.file);
    EXPECT_EQ(place->folders, c.folders);
  }
}

TEST(CommandHistory, KeepsTheLastThousandLines) {
  TemporaryFolder folder;
  std::deque<std::string> written;
  // Three lines more than are kept, so loading must drop "ide 2 a1" to "ide 2 a3" and begin with
  // "ide 2 a4".
  for (std::size_t i = 1; i <= CommandHistory::kLinesKept + 3; ++i) {
    written.push_back("ide 2 a" + std::to_string(i));
  }
  TemporaryFolder::WriteText("history", Lines(written));
  const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  CommandHistory history(*fs, HistoryPlace{"history", {}});
  while (written.size() > CommandHistory::kLinesKept) written.pop_front();
  EXPECT_EQ(history.Lines(), written);

  // The history is full at this point, so the new line pushes out the oldest, "ide 2 a4".
  history.Add("list");
  written.pop_front();
  written.push_back("list");
  EXPECT_EQ(history.Lines(), written);
  EXPECT_EQ(history.Save(), "");
  EXPECT_EQ(TemporaryFolder::ReadText("history"), Lines(written));
}

TEST(CommandHistory, KeepsNoBlankOrOverlongLine) {
  TemporaryFolder folder;
  // One character over the limit is the shortest line that must be refused. It comes in by both
  // ways, from the file and through Add.
  const std::string overlong(CommandHistory::kLongestLine + 1, 'x');
  TemporaryFolder::WriteText("history", "list\n\n   \n" + overlong + "\nide 2 a\n");
  const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  CommandHistory history(*fs, HistoryPlace{"history", {}});
  history.Add("  ");
  history.Add(overlong);
  EXPECT_EQ(history.Lines(), (std::deque<std::string>{"list", "ide 2 a"}));
  // Nothing was added: the file stays as the last run to write it left it.
  TemporaryFolder::WriteText("history", "written meanwhile\n");
  EXPECT_EQ(history.Save(), "");
  EXPECT_EQ(TemporaryFolder::ReadText("history"), "written meanwhile\n");
}

TEST(CommandHistory, NewFileIsTheUsersAloneInFoldersMadeForIt) {
  TemporaryFolder folder;
  const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  const std::string home = std::filesystem::current_path().string();
  // The home must be an absolute path to count, which the current folder's path is.
  const std::optional<HistoryPlace> place = HistoryPlaceFrom(nullptr, nullptr, home.c_str());
  ASSERT_TRUE(place);
  CommandHistory history(*fs, *place);
  EXPECT_TRUE(history.Lines().empty());
  history.Add("ide 2 a");
  // Whatever the umask would let others have.
  const mode_t umaskBefore = umask(0);
  // With a umask of 0 the modes checked below can only come from what Save itself asks for. The
  // umask belongs to the whole process, so it is put back at once.
  const std::string note = history.Save();
  umask(umaskBefore);
  EXPECT_EQ(note, "");
  EXPECT_EQ(TemporaryFolder::ReadText(place->file), "ide 2 a\n");
  EXPECT_EQ(Mode(place->file), 0600u);
  for (const std::string& made : place->folders) EXPECT_EQ(Mode(made), 0700u) << made;
}

TEST(CommandHistory, WhatCannotBeReadIsNeverReplaced) {
  TemporaryFolder folder;
  const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  // A folder where the file should be: it exists, and cannot be read.
  ASSERT_EQ(mkdir("history", 0700), 0);
  TemporaryFolder::WriteText("history/inside", "kept");
  CommandHistory history(*fs, HistoryPlace{"history", {}});
  history.Add("ide 2 a");
  // A line was added, so Save has something to write and must still refuse, returning the reason
  // as its text.
  EXPECT_EQ(history.Save(), "quelmar: the history of this run was not kept: history could not be read");
  EXPECT_EQ(TemporaryFolder::ReadText("history/inside"), "kept");
  // A folder that is missing is not made unless the place says so.
  CommandHistory elsewhere(*fs, HistoryPlace{"none/history", {}});
  // A missing file is no reading error: the failure shows up at writing, because the folder list
  // is empty and "none" is not made.
  elsewhere.Add("ide 2 a");
  EXPECT_EQ(elsewhere.Save(),
            "quelmar: the history of this run was not kept: none/history could not be written");
}

}  // namespace
}  // namespace quelmar
