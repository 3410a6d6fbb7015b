// EXEC09: Help.
#include "storage/help.hpp"

#include "storage/built_in_help.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <ostream>
#include <utility>

#include "base/command_table.hpp"
#include "base/console_line.hpp"
#include "base/error_report.hpp"
#include "base/modules.hpp"
#include "base/session.hpp"
#include "storage/file_layer.hpp"

namespace quelmar {
namespace {

constexpr int kCommandKeyColumn = 8;
constexpr int kCategoryKeyColumn = 7;
constexpr std::size_t kLongestHelpLine = 100;

// The commands of a category, their words and their order in the menu come
// from the command table; a category adds its file and its menu heading.
struct Category {
  std::string_view key;
  std::string_view file;
  std::string_view heading;
};

constexpr std::array<Category, kHelpCategories> kCategories = {{
    {"COM", "HELPCOM.HLP", "Computing:"},
    {"OPE", "HELPOPE.HLP", "Operating Algebraically:"},
    {"ALT", "HELPALT.HLP", "Altering and Creating:"},
    {"MOV", "HELPMOV.HLP", "Moving and Removing:"},
    {"INF", "HELPINF.HLP", "Informing:"},
    {"CON", "HELPCON.HLP", "Controlling:"},
    {"OVE", "HELPOVE.HLP", "Overview"},
}};

constexpr std::string_view kMenuTitle = "Help is available for any command or category of commands";
constexpr std::string_view kMenuIndent = "   ";
// The words of every category start in one column, after the widest heading.
constexpr std::size_t kMenuWordColumn = 29;

constexpr std::string_view kQuestion =
    "Enter name of command or category on which you want help <NONE> ";

// The absolute path of the running program, or empty when the system does
// not tell it. The WebAssembly build's process is node (or a page), whose
// folders hold no help of ours.
std::string RunningExecutablePath() {
#ifdef __EMSCRIPTEN__
  return {};
#else
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
#endif
}

char UpperCase(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool IsHeader(const std::string& line, int column, std::string_view key) {
  const std::size_t at = static_cast<std::size_t>(column - 1);
  if (line.size() < at + 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (UpperCase(line[at + i]) != key[i]) return false;
  }
  return true;
}

bool EndsSection(const std::string& line, int column) {
  const std::size_t at = static_cast<std::size_t>(column - 1);
  return line.size() > at && line[at] != ' ';
}

// The next line, cut to the longest line a help file may hold; the rest
// of a longer one is passed over as it is read, so a line of any length
// takes no more memory than that.
ReadOutcome ReadHelpLine(TextFile& file, std::string& line) {
  const ReadOutcome outcome = ReadFileLineUpTo(file, line, kLongestHelpLine);
  return outcome == ReadOutcome::Illegal ? SkipFileLine(file) : outcome;
}

void ReportHelpFile(Session& s, std::string_view fileName, std::string_view what) {
  s.out() << '\n';
  std::string message = "The help file ";
  message.append(fileName).append(" ").append(what);
  WriteReport(s, ReportKind::Canceled, message);
}

// Finds the help file where HelpFileCandidates says, or else takes the
// built-in copy, and shows one section.
void ShowHelpSection(Session& s, std::string_view fileName, int column, std::string_view key) {
  for (const std::string& path : HelpFileCandidates(fileName)) {
    if (!s.fileSystem->Check(path).exists) continue;
    std::unique_ptr<FileChannel> channel = s.fileSystem->OpenForReading(path);
    if (!channel) {
      ReportHelpFile(s, fileName, "cannot be opened.");
      return;
    }
    TextFile file(std::move(channel), TextFile::Mode::Reading);
    const bool read = WriteHelpSection(s, file, column, key);
    file.Close();
    if (!read) ReportHelpFile(s, fileName, "could not be read.");
    return;
  }
  const std::string_view builtIn = BuiltInHelpFile(fileName);
  if (!builtIn.empty()) {
    TextFile file(MakeTextChannel(builtIn), TextFile::Mode::Reading);
    WriteHelpSection(s, file, column, key);
    file.Close();
    return;
  }
  ReportHelpFile(s, fileName, "cannot be found.");
}

// A command key or a category key in columns a..a+2 of the line.
bool ShowHelpFor(Session& s, int a) {
  const int code = CommandCodeAt(s.command.line, a);
  if (code != kNoCommand) {
    const CommandRow& command = Command(code);
    if (command.category == HelpCategory::None) return false;
    ShowHelpSection(s, HelpFileName(static_cast<int>(command.category)), kCommandKeyColumn,
                    command.key);
    return true;
  }
  for (int category = 1; category <= kHelpCategories; ++category) {
    const std::string_view key = HelpCategoryKey(category);
    if (!MatchKey(s.command.line, a, key)) continue;
    ShowHelpSection(s, HelpFileName(category), kCategoryKeyColumn, key);
    return true;
  }
  return false;
}

// The column after the command word and the blanks that follow it; 0 when
// nothing but blanks follows.
int ArgumentColumn(const CommandLineBuffer& line) {
  int a = 1;
  while (a <= kLineWidth && line[a] == ' ') ++a;
  while (a <= kLineWidth && line[a] != ' ') ++a;
  while (a <= kLineWidth && line[a] == ' ') ++a;
  return a <= kLineWidth ? a : 0;
}

void Help(Session& s) {
  const int a = ArgumentColumn(s.command.line);
  if (a != 0 && ShowHelpFor(s, a)) return;
  for (const std::string& line : HelpMenu()) s.out() << line << '\n';
  s.out() << kQuestion;
  int first = 0;
  int last = 0;
  ReadAnswerLine(s, first, last);
  // Only the end of the input gives an empty answer that cancels: Help
  // ends as for an empty answer, and the command stays canceled.
  if (first == 0) return;
  // Cancel and quit words are names of commands here like any other.
  s.command.code = kHelp;
  ShowHelpFor(s, first);
}

}  // namespace

std::string_view HelpCategoryKey(int category) { return kCategories.at(category - 1).key; }

std::string_view HelpFileName(int category) { return kCategories.at(category - 1).file; }

int HelpCategoryOfCommand(std::string_view key) {
  if (key.size() != 3) return 0;
  for (int code = 0; code < kCommandCount; ++code) {
    if (Command(code).key == key) return static_cast<int>(Command(code).category);
  }
  return 0;
}

std::vector<std::string> HelpMenu() {
  std::vector<std::string> lines = {"", std::string(kMenuTitle)};
  for (int category = 1; category <= kHelpCategories; ++category) {
    std::vector<const CommandRow*> commands;
    for (int code = 0; code < kCommandCount; ++code) {
      if (static_cast<int>(Command(code).category) == category) commands.push_back(&Command(code));
    }
    std::sort(commands.begin(), commands.end(),
              [](const CommandRow* a, const CommandRow* b) { return a->menuPlace < b->menuPlace; });
    lines.emplace_back();
    std::string line = std::string(kMenuIndent) + std::string(kCategories.at(category - 1).heading);
    int menuLine = 0;
    for (const CommandRow* command : commands) {
      if (command->menuPlace / 10 != menuLine) {
        if (menuLine != 0) lines.push_back(std::exchange(line, std::string()));
        line.resize(kMenuWordColumn - 1, ' ');
        menuLine = command->menuPlace / 10;
      } else {
        line += ' ';
      }
      line += command->word;
    }
    lines.push_back(line);
  }
  lines.emplace_back();
  return lines;
}

std::vector<std::string> HelpFileCandidates(std::string_view fileName) {
#ifdef QUELMAR_INSTALLED_HELP_DIR
  constexpr std::string_view installed = QUELMAR_INSTALLED_HELP_DIR;
#else
  constexpr std::string_view installed;
#endif
  return HelpFileCandidates(fileName, RunningExecutablePath(), installed);
}

std::vector<std::string> HelpFileCandidates(std::string_view fileName,
                                            std::string_view executablePath,
                                            std::string_view installedHelpDir) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths{std::string(fileName)};
  std::vector<fs::path> folders;
  const fs::path executable(executablePath);
  if (executable.has_parent_path()) {
    folders.push_back(
        (executable.parent_path() / ".." / "share" / "quelmar" / "help").lexically_normal());
  }
  if (!installedHelpDir.empty()) {
    const fs::path installed = fs::path(installedHelpDir).lexically_normal();
    if (folders.empty() || folders.front() != installed) folders.push_back(installed);
  }
  for (const fs::path& folder : folders) paths.push_back((folder / fileName).string());
  return paths;
}

bool WriteHelpSection(Session& s, TextFile& file, int column, std::string_view key) {
  std::string line;
  ReadOutcome outcome = ReadHelpLine(file, line);
  while (outcome == ReadOutcome::Done && !IsHeader(line, column, key)) {
    outcome = ReadHelpLine(file, line);
  }
  if (outcome != ReadOutcome::Done) return outcome == ReadOutcome::FileEnded;
  std::ostream& out = s.out();
  out << '\n' << line << '\n';
  for (outcome = ReadHelpLine(file, line); outcome == ReadOutcome::Done;
       outcome = ReadHelpLine(file, line)) {
    if (EndsSection(line, column)) break;
    out << line << '\n';
  }
  return outcome != ReadOutcome::Failed;
}

void EXEC09(Session& s) {
  if (s.command.code == kHelp) Help(s);
}

}  // namespace quelmar
