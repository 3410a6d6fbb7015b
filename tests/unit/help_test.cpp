// Help: every command and every category finds its section in the help
// files of the source tree, the files keep the layout the sections rely
// on, and Help works from a folder that holds no help files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/command_table.hpp"
#include "storage/help.hpp"
#include "support/failing_file_system.hpp"
#include "support/temporary_folder.hpp"
#include "support/typed_session.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

const fs::path kHelpFolder = fs::path(QUELMAR_TEST_DATA) / ".." / ".." / "help";

// The 48 commands by the names the menu gives them, with their categories.
struct Named {
  const char* name;
  int category;
};
const std::vector<Named> kCommands = {
    {"REDUCE", 1}, {"INVERT", 1}, {"SOLVE", 1}, {"NULLSPACE", 1}, {"DIAGONALIZE", 1},
    {"DOMINANT", 1}, {"ORTHONORMALIZE", 1},
    {"ADD", 2}, {"SUBTRACT", 2}, {"SCALARMULTIPLY", 2}, {"LINEARLYCOMBINE", 2},
    {"MULTIPLY", 2}, {"EXPONENTIATE", 2}, {"TRANSPOSE", 2},
    {"AUGMENT", 3}, {"COPY", 3}, {"COLUMNS", 3}, {"ROWS", 3}, {"ENTER", 3}, {"IDENTITY", 3},
    {"CREATE", 3}, {"ZERO", 3}, {"CHANGE", 3}, {"INSERT", 3}, {"RENAME", 3},
    {"SAVE", 4}, {"RETRIEVE", 4}, {"STORE", 4}, {"RESTORE", 4}, {"GET", 4}, {"APPEND", 4},
    {"DELETE", 4},
    {"DISPLAY", 5}, {"DESCRIBE", 5}, {"LIST", 5}, {"WORKSPACE", 5}, {"HELP", 5},
    {"QUIT", 6}, {"END", 6}, {"EXIT", 6}, {"CANCEL", 6}, {"WARN", 6}, {"NOWARN", 6},
    {"ECHO", 6}, {"NOECHO", 6}, {"DECIMAL", 6}, {"HEIGHT", 6}, {"WIDTH", 6},
};

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool BlankAt(const std::string& line, std::size_t column) {
  return line.size() < column || line[column - 1] == ' ';
}

// The section as the help files define it, read independently of the
// program: the first line whose columns column..column+2 hold the key, up
// to the next line with a non-blank character in that column.
std::vector<std::string> Section(const std::vector<std::string>& lines, std::size_t column,
                                 const std::string& key) {
  std::vector<std::string> section;
  for (const std::string& line : lines) {
    if (section.empty()) {
      if (line.size() >= column + 2 && line.compare(column - 1, 3, key) == 0) {
        section.push_back(line);
      }
    } else if (!BlankAt(line, column)) {
      break;
    } else {
      section.push_back(line);
    }
  }
  return section;
}

std::string Shown(const std::vector<std::string>& section) {
  std::string text = "\n";
  for (const std::string& line : section) text += line + "\n";
  return text;
}

// An empty folder of its own, so only the fallback can find the files.
class HelpTest : public ::testing::Test, public TemporaryFolder {
 protected:
  // The output of one whole run, without the banner, the echo and the
  // prompt before the help and the last prompt after it.
  std::string HelpOutput(const std::string& typed, FileSystem* replacement = nullptr) {
    TypedSession run(typed);
    if (replacement != nullptr) run.UseFileSystem(std::unique_ptr<FileSystem>(replacement));
    run.RunWholeSession();
    std::string text = run.Output();
    const std::string before = "\nQuelmar\n\nCommand: Help\n";
    const std::string after = "\nCommand: \n";
    EXPECT_EQ(text.compare(0, before.size(), before), 0) << text;
    EXPECT_GE(text.size(), before.size() + after.size());
    EXPECT_EQ(text.compare(text.size() - after.size(), after.size(), after), 0) << text;
    if (text.size() < before.size() + after.size()) return text;
    return text.substr(before.size(), text.size() - before.size() - after.size());
  }
};

TEST_F(HelpTest, EveryCommandKeyIsACommandOfTheMenu) {
  int keys = 0;
  for (int code = 0; code < kCommandCount; ++code) {
    const std::string_view key = Command(code).key;
    if (key.empty()) continue;
    ++keys;
    bool named = false;
    for (const Named& c : kCommands) named = named || std::string_view(c.name).substr(0, 3) == key;
    EXPECT_TRUE(named) << key;
    EXPECT_NE(HelpCategoryOfCommand(key), 0) << key;
  }
  EXPECT_EQ(keys, 48);
  EXPECT_EQ(kCommands.size(), 48u);
}

TEST_F(HelpTest, TheMenuListsEveryCategorysCommandsInItsOwnOrderAndLines) {
  const std::vector<std::string> menu = {
      "",
      "Help is available for any command or category of commands",
      "",
      "   Computing:               Reduce Invert Solve Nullspace Diagonalize Dominant",
      "                            Orthonormalize",
      "",
      "   Operating Algebraically: Add Subtract ScalarMultiply LinearlyCombine",
      "                            Multiply Exponentiate Transpose",
      "",
      "   Altering and Creating:   Augment Copy Columns Rows Enter Identity Create",
      "                            Zero Change Insert Rename",
      "",
      "   Moving and Removing:     Save Retrieve Store Restore Get Append Delete",
      "",
      "   Informing:               Display Describe List Workspace Help",
      "",
      "   Controlling:             Quit End Exit Cancel Warn NoWarn Echo NoEcho Decimal",
      "                            Height Width",
      "",
      "   Overview",
      "",
  };
  EXPECT_EQ(HelpMenu(), menu);
}

TEST_F(HelpTest, EveryCommandShowsItsSectionFromItsCategorysFile) {
  for (const Named& c : kCommands) {
    SCOPED_TRACE(c.name);
    const std::string key = std::string(c.name).substr(0, 3);
    EXPECT_EQ(HelpCategoryOfCommand(key), c.category);
    const fs::path file = kHelpFolder / std::string(HelpFileName(c.category));
    const std::vector<std::string> section = Section(ReadLines(file), 8, key);
    ASSERT_FALSE(section.empty());
    // The header carries the full name; the section says how the command
    // is typed and shows it at work.
    EXPECT_EQ(section.front().rfind(std::string(7, ' ') + c.name + " -- ", 0), 0u)
        << section.front();
    bool form = false;
    bool example = false;
    for (const std::string& line : section) {
      form = form || line.find("Form:  " + std::string(c.name)) != std::string::npos;
      example = example || line.find("Command: ") != std::string::npos;
    }
    EXPECT_TRUE(form);
    EXPECT_TRUE(example);
    // The whole name and the three letters in lower case find the same.
    EXPECT_EQ(HelpOutput(std::string("help ") + c.name + "\n"), Shown(section));
    std::string lower = key;
    for (char& ch : lower) ch = static_cast<char>(ch - 'A' + 'a');
    EXPECT_EQ(HelpOutput("help " + lower + "\n"), Shown(section));
  }
}

TEST_F(HelpTest, EveryCategoryShowsItsSection) {
  const std::vector<std::string> words = {"COMPUTING", "OPERATING", "ALTERING", "MOVING",
                                          "INFORMING", "CONTROLLING", "OVERVIEW"};
  for (int category = 1; category <= kHelpCategories; ++category) {
    const std::string key(HelpCategoryKey(category));
    SCOPED_TRACE(key);
    const fs::path file = kHelpFolder / std::string(HelpFileName(category));
    const std::vector<std::string> lines = ReadLines(file);
    const std::vector<std::string> section = Section(lines, 7, key);
    ASSERT_FALSE(section.empty());
    EXPECT_EQ(section.front().rfind(std::string(6, ' ') + words[category - 1], 0), 0u);
    // A category section covers its whole file: the category's own text
    // and every command section of it.
    EXPECT_EQ(section.size(), lines.size());
    EXPECT_EQ(HelpOutput("help " + words[category - 1] + "\n"), Shown(section));
  }
}

TEST_F(HelpTest, TheHelpFilesKeepTheLayoutTheSectionsRelyOn) {
  for (int category = 1; category <= kHelpCategories; ++category) {
    const std::string name(HelpFileName(category));
    SCOPED_TRACE(name);
    const std::vector<std::string> lines = ReadLines(kHelpFolder / name);
    ASSERT_FALSE(lines.empty());
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const std::string& line = lines[n];
      SCOPED_TRACE(n + 1);
      EXPECT_LE(line.size(), 100u);
      EXPECT_EQ(line.find_first_of("\t\r"), std::string::npos);
      if (!line.empty() && line.back() == ' ') ADD_FAILURE() << "trailing blank";
      // A header, or a text line that starts in column 11 or later.
      const bool category = line.rfind("      ", 0) == 0 && !BlankAt(line, 7);
      const bool command = line.rfind("       ", 0) == 0 && !BlankAt(line, 8);
      const bool text = line.empty() || line.find_first_not_of(' ') >= 10;
      EXPECT_TRUE(category || command || text) << line;
    }
  }
}

// At the question a typed cancel word names Cancel; the end of the input
// is no answer and ends Help as an empty line does, the command canceled.
TEST_F(HelpTest, TheEndOfTheInputAtTheQuestionShowsNothing) {
  struct Case {
    const char* answer;
    std::string shown;
    int code;
  };
  const std::vector<std::string> lines = ReadLines(kHelpFolder / "HELPCON.HLP");
  const Case cases[] = {
      {"", "", kCodeCancel},
      {"\n", "", kHelp},
      {"cancel\n", Shown(Section(lines, 8, "CAN")), kHelp},
  };
  std::string menu = "\nCommand: Help\n";
  for (const std::string& line : HelpMenu()) menu += line + "\n";
  menu += "Enter name of command or category on which you want help <NONE> ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    TypedSession run;
    const std::string text = run.RunCommand(std::string("help\n") + c.answer);
    // The end of the input ends the question's line.
    const std::string lineEnd = *c.answer == '\0' ? "\n" : "";
    EXPECT_EQ(text, menu + lineEnd + c.shown);
    EXPECT_EQ(run.s.command.code, c.code);
  }
}

TEST_F(HelpTest, AHelpFileThatCannotBeOpenedOrReadIsReported) {
  // A file on disk that fails is reported; the built-in copy is only for
  // a file that is nowhere to be found.
  std::filesystem::copy_file(kHelpFolder / "HELPINF.HLP", "HELPINF.HLP");
  auto* opening = new FailingFileSystem();
  opening->FailAt(FileOperation::OpenForReading, 1);
  EXPECT_EQ(HelpOutput("help list\n", opening),
            "\nCommand canceled : The help file HELPINF.HLP cannot be opened.\n");

  // Reading fails after the header of the section was shown.
  const std::vector<std::string> lines = ReadLines(kHelpFolder / "HELPINF.HLP");
  std::size_t characters = 0;
  for (const std::string& line : lines) {
    characters += line.size() + 1;
    if (line.rfind("       LIST", 0) == 0) break;
  }
  auto* reading = new FailingFileSystem();
  reading->FailAt(FileOperation::Read, static_cast<int>(characters) + 5);
  const std::string text = HelpOutput("help list\n", reading);
  const std::string report = "Command canceled : The help file HELPINF.HLP could not be read.\n";
  EXPECT_EQ(text.rfind("\n       LIST", 0), 0u) << text;
  ASSERT_GE(text.size(), report.size());
  EXPECT_EQ(text.substr(text.size() - report.size()), report);
}

// Each line is shown as its first 100 characters; the rest is passed
// over as it is read, whatever its line end, and the section goes on.
TEST_F(HelpTest, LinesAreCutAtOneHundredCharactersAsTheyAreRead) {
  const std::string text = "          " + std::string(90, 'a');  // 100 characters
  const std::string longer = "          " + std::string(5000, 'b');
  std::ofstream("HELPINF.HLP") << "       LIST -- long lines\n" << text << "\n"
                               << text << "c\r\n" << longer << "\r\n" << longer << "\n"
                               << "          after\n       DESCRIBE\n";
  const std::string cut = "          " + std::string(90, 'b');
  EXPECT_EQ(HelpOutput("help list\n"), Shown({"       LIST -- long lines", text, text, cut,
                                              cut, "          after"}));

  // A read that fails in the part passed over is reported.
  auto* reading = new FailingFileSystem();
  reading->FailAt(FileOperation::Read, 26 + 101 + 102 + 2000);
  const std::string shown = HelpOutput("help list\n", reading);
  EXPECT_NE(shown.find("HELPINF.HLP could not be read."), std::string::npos) << shown;
}

TEST_F(HelpTest, HelpFilesInTheCurrentFolderComeFirst) {
  std::ofstream("HELPINF.HLP") << "       LIST -- from the current folder\r\n          Text.\r\n";
  EXPECT_EQ(HelpOutput("help list\n"),
            "\n       LIST -- from the current folder\n          Text.\n");
  EXPECT_EQ(HelpFileCandidates("HELPINF.HLP").front(), "HELPINF.HLP");
}

TEST_F(HelpTest, TheOverviewTellsWhatSurprisesNewcomers) {
  const std::string text = HelpOutput("help overview\n");
  for (const char* told : {"THINGS TO KNOW", "turned into upper case", "1 2 3 reads 1",
                           "my_mat", "cut after 80 characters", "--bail", "starts a comment",
                           "standard error",
                           "quelmar --import FILE [NAME]", "quelmar --export FILE.MAT OUT",
                           "SAVE AEIG(1-3,1-3) 'VECTORS'"}) {
    EXPECT_NE(text.find(told), std::string::npos) << told;
  }
}

// Users of other tools expect unit eigenvectors and sorted eigenvalues:
// Diagonalize's section and the README say what the program gives instead.
TEST_F(HelpTest, DiagonalizeTellsHowItScalesAndOrders) {
  // Words, whatever the lines they are wrapped on.
  auto words = [](std::istream& text) {
    std::string all, word;
    while (text >> word) all += word + " ";
    return all;
  };
  std::istringstream section(HelpOutput("help diagonalize\n"));
  const std::string help = words(section);
  std::ifstream file(kHelpFolder / ".." / "README.md", std::ios::binary);
  const std::string readme = words(file);
  for (const char* told : {"not sorted by size or sign", "positive imaginary part first",
                           "not scaled to unit length", "component of largest magnitude",
                           "real parts before the imaginary ones"}) {
    EXPECT_NE(help.find(told), std::string::npos) << told;
  }
  for (const char* told : {"`DIAGONALIZE` gives the eigenvalues", "not sorted by size or sign",
                           "not of unit length", "component of largest magnitude"}) {
    EXPECT_NE(readme.find(told), std::string::npos) << told;
  }
}

// The example of Diagonalize's section, run: the matrix its first line
// names ("with rows (..), (..) and (..)") gives the screen it shows, but
// for the trailing blanks of the display's lines, which a help file cannot
// hold.
TEST_F(HelpTest, TheDiagonalizeExampleIsWhatTheProgramShows) {
  const std::vector<std::string> section =
      Section(ReadLines(kHelpFolder / "HELPCOM.HLP"), 8, "DIA");
  std::string intro;
  std::vector<std::string> shown;
  enum { kBefore, kIntro, kCommand, kScreen } at = kBefore;
  for (const std::string& line : section) {
    if (at == kBefore && line.find("Example, with A") != std::string::npos) at = kIntro;
    if (at == kIntro) {
      intro += line + " ";
      if (!line.empty() && line.back() == ':') at = kCommand;
    } else if (at == kCommand && line == std::string(13, ' ') + "Command: dia a") {
      at = kScreen;
    } else if (at == kScreen) {
      if (!line.empty() && line.find_first_not_of(' ') < 13) break;
      shown.push_back(line.empty() ? line : line.substr(13));
    }
  }
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  ASSERT_EQ(at, kScreen) << "no example of dia a";

  std::vector<std::vector<std::string>> rows;
  const std::regex row(R"(\(([-0-9. ]+)\))");
  for (auto m = std::sregex_iterator(intro.begin(), intro.end(), row);
       m != std::sregex_iterator(); ++m) {
    std::istringstream entries((*m)[1].str());
    rows.emplace_back(std::istream_iterator<std::string>(entries),
                      std::istream_iterator<std::string>());
  }
  ASSERT_FALSE(rows.empty()) << intro;
  const std::string n = std::to_string(rows.size());
  std::string typed = "ent " + n + " " + n + " a\nrow\n";
  for (const auto& entries : rows) {
    ASSERT_EQ(entries.size(), rows.size()) << intro;
    for (const std::string& entry : entries) typed += entry + "\n";
  }
  typed += "dia a\n";

  TypedSession run(typed);
  run.RunWholeSession();
  const std::string output = run.Output();
  const std::string echo = "Command: Diagonalize";
  const std::size_t from = output.find(echo);
  ASSERT_NE(from, std::string::npos) << output;
  std::istringstream screen(output.substr(from + 9, output.find("\nCommand: ", from) - from - 9));
  std::vector<std::string> got;
  for (std::string line; std::getline(screen, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    got.push_back(line);
  }
  while (!got.empty() && got.back().empty()) got.pop_back();
  EXPECT_EQ(got, shown);
}

TEST(HelpFileCandidates, BesideTheProgramBeforeTheInstalledFolder) {
  EXPECT_EQ(HelpFileCandidates("HELPINF.HLP", "/tmp/unpacked/usr/bin/quelmar",
                               "/usr/share/quelmar/help"),
            (std::vector<std::string>{"HELPINF.HLP",
                                      "/tmp/unpacked/usr/share/quelmar/help/HELPINF.HLP",
                                      "/usr/share/quelmar/help/HELPINF.HLP"}));
  // The installed program finds the installed folder once.
  EXPECT_EQ(HelpFileCandidates("HELPINF.HLP", "/usr/bin/quelmar", "/usr/share/quelmar/help"),
            (std::vector<std::string>{"HELPINF.HLP", "/usr/share/quelmar/help/HELPINF.HLP"}));
  EXPECT_EQ(HelpFileCandidates("HELPINF.HLP", "", "/usr/share/quelmar/help"),
            (std::vector<std::string>{"HELPINF.HLP", "/usr/share/quelmar/help/HELPINF.HLP"}));
}

TEST_F(HelpTest, WithoutHelpFilesTheBuiltInCopiesAnswer) {
  // The folder is empty; the built-in copy must hold exactly the file's text.
  std::string typed;
  for (const char* key : {"list", "ove", "com", "sav"}) typed += std::string("help ") + key + "\n";
  const std::string builtIn = HelpOutput(typed);
  for (int category = 1; category <= kHelpCategories; ++category) {
    const std::string name(HelpFileName(category));
    fs::copy_file(kHelpFolder / name, name);
  }
  EXPECT_EQ(HelpOutput(typed), builtIn);
  EXPECT_NE(builtIn.find("       LIST"), std::string::npos) << builtIn;
  EXPECT_EQ(builtIn.find("cannot be found"), std::string::npos) << builtIn;
}

}  // namespace
}  // namespace quelmar
