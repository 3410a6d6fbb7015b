#include "console/line_rules.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "base/characters.hpp"
#include "base/command_table.hpp"
#include "base/types.hpp"
#include "console/command_history.hpp"
#include "storage/help.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

constexpr std::string_view kCommandPrompt = "Command: ";
constexpr std::string_view kFileNamePrompt = "\"FileName\": ";
constexpr std::string_view kHelpQuestion = "on which you want help <NONE> ";
constexpr std::string_view kQuitQuestion = "Do you really want to quit the program? <YES> ";

// The names of the help categories in menu order, as their headings begin.
constexpr std::array<std::string_view, kHelpCategories> kCategoryNames = {
    "COMPUTING", "OPERATING", "ALTERING", "MOVING", "INFORMING", "CONTROLLING", "OVERVIEW"};

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string InCaseOf(std::string_view word, std::string_view typed) {
  std::string out(word);
  if (!typed.empty() && std::islower(static_cast<unsigned char>(typed[0]))) {
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool StartsWith(std::string_view word, std::string_view typed) {
  if (typed.size() > word.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(typed[i])) != word[i]) return false;
  }
  return true;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Whether the program, which upper-cases what is typed, reaches a file by
// this name: no lower-case letters, and nothing that would not stay in a
// file name between apostrophes.
bool Reachable(std::string_view name) {
  for (const char c : name) {
    if (IsLowerLetter(c) || !IsAllowedCharacter(c)) return false;
    if (c == '\'' || c == '"' || c == ',' || c == ' ') return false;
  }
  return true;
}

// The files and folders a typed file name may go on to, each after lead.
// A folder ends with a slash, to descend into; a file must be named in
// full: at most kFileNameLength characters, with a dot, or the program
// would add a default extension.
void AddFileCandidates(std::string_view typed, std::string_view lead,
                       std::vector<std::string>& candidates) {
  const std::size_t slash = typed.rfind('/');
  const bool inFolder = slash != std::string_view::npos;
  const std::string folder = UpperCase(inFolder ? typed.substr(0, slash + 1) : "");
  const std::string prefix(inFolder ? typed.substr(slash + 1) : typed);
  if (!Reachable(folder)) return;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const std::size_t limit = static_cast<std::size_t>(kFileNameLength);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name[0] == '.' && (prefix.empty() || prefix[0] != '.')) continue;
    if (!Reachable(name) || !StartsWith(name, prefix)) continue;
    std::string path = folder + name;
    struct stat status {};
    const bool isFolder = stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    if (isFolder) {
      path += '/';
      if (path.size() >= limit) continue;
    } else if (path.size() > limit || path.find('.') == std::string::npos) {
      continue;
    }
    candidates.push_back(std::string(lead) + InCaseOf(path, typed));
  }
  closedir(dir);
  std::sort(candidates.begin(), candidates.end());
  // A name completed in full is closed, and the blank after it follows as
  // after any completed word; a folder is to be gone into, not closed.
  if (candidates.size() == 1 && candidates.front().back() != '/') candidates.front() += '\'';
}

// The words Help takes: every command's word and every category's name.
// Only their first three letters count, so any of them is what the user
// would type.
std::vector<std::string> HelpWords() {
  std::vector<std::string> words = CommandWords();
  for (int category = 1; category <= kHelpCategories; ++category) {
    const std::string_view name = kCategoryNames.at(static_cast<std::size_t>(category - 1));
    if (name.substr(0, 3) == HelpCategoryKey(category)) words.emplace_back(name);
  }
  std::sort(words.begin(), words.end());
  return words;
}

// The words typed before the one completed, as Help separates them.
std::vector<std::string> WordsOf(std::string_view before) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i <= before.size(); ++i) {
    const char c = i < before.size() ? before[i] : ' ';
    if (c != ' ') {
      word.push_back(c);
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// Whether a command word is HELP, which only its first three letters say.
bool NamesHelp(const std::vector<std::string>& words) {
  return !words.empty() && words.front().size() >= 3 &&
         UpperCase(words.front().substr(0, 3)) == Command(kHelp).key;
}

std::size_t CommonLength(const std::vector<std::string>& words) {
  std::size_t n = words.front().size();
  for (const std::string& word : words) {
    std::size_t i = 0;
    while (i < n && i < word.size() && word[i] == words.front()[i]) ++i;
    n = i;
  }
  return n;
}

}  // namespace

PromptKind KindOfPrompt(std::string_view prompt) {
  if (EndsWith(prompt, kCommandPrompt)) return PromptKind::Command;
  if (EndsWith(prompt, kFileNamePrompt)) return PromptKind::FileName;
  if (EndsWith(prompt, kHelpQuestion)) return PromptKind::HelpQuestion;
  if (EndsWith(prompt, kQuitQuestion)) return PromptKind::QuitQuestion;
  return PromptKind::Other;
}

LineDecision DecideLine(PromptKind kind, LineEnd end, std::string typed) {
  LineDecision decision;
  const bool atCommandPrompt = kind == PromptKind::Command;
  switch (end) {
    case LineEnd::Typed:
      decision.toHistory = atCommandPrompt && KeptInHistory(typed);
      decision.line = std::move(typed);
      break;
    case LineEnd::Interrupted:
      if (atCommandPrompt) {
        decision.again = true;
      } else if (kind == PromptKind::QuitQuestion) {
        // Ctrl-C backs out, here as everywhere: of the quitting.
        decision.line = "NO";
      } else {
        decision.withdrawn = true;
      }
      break;
    case LineEnd::Ended:
      if (atCommandPrompt) {
        decision.line = "QUIT";
      } else {
        decision.withdrawn = true;
      }
      break;
  }
  return decision;
}

std::size_t CompletionWordStart(std::string_view line, std::size_t cursor) {
  std::size_t start = std::min(cursor, line.size());
  while (start > 0 && kCompletionWordBreaks.find(line[start - 1]) == std::string_view::npos) {
    --start;
  }
  return start;
}

CompletionCandidates CandidatesFor(std::string_view before, std::string_view text,
                                   PromptKind kind, const Workspace* workspace) {
  CompletionCandidates out;
  std::vector<std::string>& words = out.words;
  int quotes = 0;
  bool firstWord = true;
  for (const char c : before) {
    if (c == '\'' || c == '"') ++quotes;
    if (c != ' ') firstWord = false;
  }
  if (quotes % 2 == 1) {
    // After an apostrophe a file name is wanted.
    AddFileCandidates(text, "", words);
  } else if (kind == PromptKind::FileName && firstWord) {
    // The apostrophe is put in too: without it the answer is a file name
    // only when the command was typed without arguments.
    out.listedWithoutApostrophe = true;
    AddFileCandidates(text, "'", words);
  } else if (kind == PromptKind::Command && firstWord) {
    static const std::vector<std::string> commandWords = CommandWords();
    for (const std::string& word : commandWords) {
      if (StartsWith(word, text)) words.push_back(InCaseOf(word, text));
    }
  } else if (const std::vector<std::string> earlier = WordsOf(before);
             kind == PromptKind::HelpQuestion ||
             (kind == PromptKind::Command && NamesHelp(earlier))) {
    // Help reads one word, the answer to its question or the one after
    // HELP, and names a command or a category with it.
    static const std::vector<std::string> helpWords = HelpWords();
    const bool wanted = kind == PromptKind::HelpQuestion ? firstWord : earlier.size() == 1;
    for (const std::string& word : helpWords) {
      if (wanted && StartsWith(word, text)) words.push_back(InCaseOf(word, text));
    }
  } else if (workspace != nullptr && !workspace->Empty()) {
    const MatrixHeader* h = workspace->newest;
    do {
      std::string name = h->name.Trimmed();
      if (StartsWith(name, text)) words.push_back(InCaseOf(name, text));
      h = h->newer;
    } while (h != workspace->newest);
    std::sort(words.begin(), words.end());
  }
  return out;
}

CompletionStep CompleteLine(std::string_view line, std::size_t cursor, PromptKind kind,
                            const Workspace* workspace, bool afterUnchangedTab) {
  cursor = std::min(cursor, line.size());
  CompletionStep step{std::string(line), cursor, false, {}};
  const std::size_t start = CompletionWordStart(line, cursor);
  const std::string_view text = line.substr(start, cursor - start);
  const CompletionCandidates found =
      CandidatesFor(line.substr(0, start), text, kind, workspace);
  const std::vector<std::string>& words = found.words;
  if (words.empty()) return step;
  if (afterUnchangedTab && words.size() > 1) {
    for (const std::string& word : words) {
      const bool cut = found.listedWithoutApostrophe && word.front() == '\'';
      step.listed.push_back(cut ? word.substr(1) : word);
    }
    return step;
  }
  std::string replacement = words.size() == 1 ? words.front()
                                              : words.front().substr(0, CommonLength(words));
  // A folder is to be gone into, not closed; inside the line the word is
  // left without the blank.
  if (words.size() == 1 && replacement.back() != '/' && cursor == line.size()) {
    replacement += ' ';
  }
  step.line = std::string(line.substr(0, start)) + replacement + std::string(line.substr(cursor));
  step.cursor = start + replacement.size();
  step.changed = step.line != line;
  return step;
}

std::string CompletionListing(const std::vector<std::string>& words, std::size_t width) {
  std::size_t longest = 0;
  for (const std::string& word : words) longest = std::max(longest, word.size());
  const std::size_t column = longest + 2;
  std::size_t perLine = width / column;
  if (perLine != 1 && perLine * column == width) --perLine;
  if (perLine == 0) perLine = 1;
  const std::size_t lines = (words.size() + perLine - 1) / perLine;
  std::string out;
  for (std::size_t row = 0; row < lines; ++row) {
    for (std::size_t col = 0, i = row; col < perLine && i < words.size(); ++col, i += lines) {
      out += words[i];
      if (col + 1 < perLine) out.append(column > words[i].size() ? column - words[i].size() : 1, ' ');
    }
    out += '\n';
  }
  return out;
}

std::vector<std::string> CommandWords() {
  std::vector<std::string> words;
  for (int code = 0; code < kCommandCount; ++code) {
    std::string word(Command(code).word);
    if (word.empty()) continue;
    words.push_back(UpperCase(word));
  }
  std::sort(words.begin(), words.end());
  return words;
}

}  // namespace quelmar
