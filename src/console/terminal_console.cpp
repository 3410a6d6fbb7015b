#include "console/terminal_console.hpp"

#include <dirent.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/characters.hpp"
#include "base/command_table.hpp"
#include "base/session.hpp"
#include "base/types.hpp"
#include "console/command_history.hpp"
#include "console/pipe_console.hpp"
#include "console/process_signals.hpp"
#include "storage/help.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

constexpr std::string_view kCommandPrompt = "Command: ";
constexpr std::string_view kFileNamePrompt = "\"FileName\": ";
constexpr std::string_view kHelpQuestion = "on which you want help <NONE> ";
constexpr std::string_view kQuitQuestion = "Do you really want to quit the program? <YES> ";

enum class PromptKind { Command, FileName, HelpQuestion, QuitQuestion, Other };

// The names of the help categories in menu order, as their headings begin.
constexpr std::array<std::string_view, kHelpCategories> kCategoryNames = {
    "COMPUTING", "OPERATING", "ALTERING", "MOVING", "INFORMING", "CONTROLLING", "OVERVIEW"};

// readline's callbacks are plain C functions without a user pointer, and a
// signal handler can only reach a flag: these few file-level variables are
// the bridge, and they are only used while a line is being read.
volatile std::sig_atomic_t interruptSeen = 0;
volatile std::sig_atomic_t resizeSeen = 0;
struct ReadState {
  bool done = false;
  bool ended = false;
  bool interrupted = false;  // Ctrl-C elsewhere than at "Command: "
  std::string line;
  const Workspace* workspace = nullptr;
  PromptKind prompt = PromptKind::Other;
};
ReadState* current = nullptr;

extern "C" void OnInterrupt(int) { interruptSeen = 1; }
extern "C" void OnResize(int) { resizeSeen = 1; }

extern "C" void OnLine(char* text) {
  if (current == nullptr) {
    std::free(text);
    return;
  }
  current->done = true;
  if (text == nullptr) {
    current->ended = true;
  } else {
    current->line = text;
    if (*text != '\0') add_history(text);
    std::free(text);
  }
  // The next line gets a fresh handler, with its own prompt.
  rl_callback_handler_remove();
}

// Candidates for completion, in the case the user started the word in.
std::vector<std::string> candidates;
std::size_t nextCandidate = 0;

extern "C" char* NextCandidate(const char*, int state) {
  if (state == 0) nextCandidate = 0;
  if (nextCandidate >= candidates.size()) return nullptr;
  return strdup(candidates[nextCandidate++].c_str());
}

std::string InCaseOf(std::string_view word, const char* typed) {
  std::string out(word);
  const bool lower = typed[0] != '\0' && std::islower(static_cast<unsigned char>(typed[0]));
  if (lower) {
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool StartsWith(std::string_view word, const char* typed) {
  const std::size_t n = std::strlen(typed);
  if (n > word.size()) return false;
  for (std::size_t i = 0; i < n; ++i) {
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
void AddFileCandidates(const char* text, std::string_view lead) {
  const std::string_view typed(text);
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
    if (!Reachable(name) || !StartsWith(name, prefix.c_str())) continue;
    std::string path = folder + name;
    struct stat status {};
    const bool isFolder = stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    if (isFolder) {
      path += '/';
      if (path.size() >= limit) continue;
    } else if (path.size() > limit || path.find('.') == std::string::npos) {
      continue;
    }
    candidates.push_back(std::string(lead) + InCaseOf(path, text));
  }
  closedir(dir);
  std::sort(candidates.begin(), candidates.end());
  // A name completed in full is closed, and the blank after it follows as
  // after any completed word; a folder is to be gone into, not closed.
  if (candidates.size() == 1 && candidates.front().back() != '/') candidates.front() += '\'';
}

// The list of file names shown without the apostrophe each one starts with.
extern "C" void ShowWithoutApostrophe(char** matches, int count, int longest) {
  std::vector<char*> shown;
  for (int i = 0; i <= count; ++i) shown.push_back(matches[i] + (matches[i][0] == '\'' ? 1 : 0));
  shown.push_back(nullptr);
  rl_display_match_list(shown.data(), count, longest > 1 ? longest - 1 : longest);
  rl_forced_update_display();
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

// The words typed before column start, as Help separates them.
std::vector<std::string> WordsBefore(int start) {
  std::vector<std::string> words;
  std::string word;
  for (int i = 0; i <= start; ++i) {
    const char c = i < start ? rl_line_buffer[i] : ' ';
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
bool NamesHelp(const std::string& word) {
  return word.size() >= 3 && UpperCase(word.substr(0, 3)) == Command(kHelp).key;
}

extern "C" char** Complete(const char* text, int start, int) {
  rl_attempted_completion_over = 1;
  rl_completion_display_matches_hook = nullptr;
  candidates.clear();
  int quotes = 0;
  bool firstWord = true;
  for (int i = 0; i < start; ++i) {
    if (rl_line_buffer[i] == '\'' || rl_line_buffer[i] == '"') ++quotes;
    if (rl_line_buffer[i] != ' ') firstWord = false;
  }
  const PromptKind prompt = current != nullptr ? current->prompt : PromptKind::Other;
  if (quotes % 2 == 1) {
    // After an apostrophe a file name is wanted.
    rl_completion_append_character = ' ';
    AddFileCandidates(text, "");
  } else if (prompt == PromptKind::FileName && firstWord) {
    // The apostrophe is put in too: without it the answer is a file name
    // only when the command was typed without arguments.
    rl_completion_append_character = ' ';
    rl_completion_display_matches_hook = ShowWithoutApostrophe;
    AddFileCandidates(text, "'");
  } else if (prompt == PromptKind::Command && firstWord) {
    rl_completion_append_character = ' ';
    static const std::vector<std::string> commandWords = CommandWords();
    for (const std::string& word : commandWords) {
      if (StartsWith(word, text)) candidates.push_back(InCaseOf(word, text));
    }
  } else if (const std::vector<std::string> before = WordsBefore(start);
             prompt == PromptKind::HelpQuestion ||
             (prompt == PromptKind::Command && NamesHelp(before.front()))) {
    // Help reads one word, the answer to its question or the one after
    // HELP, and names a command or a category with it.
    rl_completion_append_character = ' ';
    static const std::vector<std::string> helpWords = HelpWords();
    const bool wanted = prompt == PromptKind::HelpQuestion ? firstWord : before.size() == 1;
    for (const std::string& word : helpWords) {
      if (wanted && StartsWith(word, text)) candidates.push_back(InCaseOf(word, text));
    }
  } else if (current != nullptr && current->workspace != nullptr &&
             !current->workspace->Empty()) {
    rl_completion_append_character = ' ';
    const MatrixHeader* h = current->workspace->newest;
    do {
      std::string name = h->name.Trimmed();
      if (StartsWith(name, text)) candidates.push_back(InCaseOf(name, text));
      h = h->newer;
    } while (h != current->workspace->newest);
    std::sort(candidates.begin(), candidates.end());
  }
  if (candidates.empty()) return nullptr;
  // A folder is to be gone into, not closed.
  if (candidates.size() == 1 && candidates.front().back() == '/') rl_completion_suppress_append = 1;
  return rl_completion_matches(text, NextCandidate);
}

// A prompt is known by how it ends: the text before may be a question.
bool EndsWith(const std::string& prompt, std::string_view end) {
  return prompt.size() >= end.size() &&
         prompt.compare(prompt.size() - end.size(), end.size(), end) == 0;
}

PromptKind KindOf(const std::string& prompt) {
  if (EndsWith(prompt, kCommandPrompt)) return PromptKind::Command;
  if (EndsWith(prompt, kFileNamePrompt)) return PromptKind::FileName;
  if (EndsWith(prompt, kHelpQuestion)) return PromptKind::HelpQuestion;
  if (EndsWith(prompt, kQuitQuestion)) return PromptKind::QuitQuestion;
  return PromptKind::Other;
}

void Install(const std::string& prompt) {
  rl_callback_handler_install(prompt.c_str(), OnLine);
}

// Reads one edited line. Ctrl-D on an empty line, or a terminal that is
// gone, reads as QUIT at the command prompt and withdraws the answer
// elsewhere, as Ctrl-C does there but at the quit question, where it
// answers NO; false when a signal asks the run to end, which the session
// takes as the end of the input. A line typed at the command prompt goes
// to the history kept between runs.
bool ReadEditedLine(const std::string& prompt, const Workspace* workspace,
                    CommandHistory* history, std::string& line, bool& withdrawn) {
  withdrawn = false;
  ReadState state;
  state.workspace = workspace;
  state.prompt = KindOf(prompt);
  const bool atCommandPrompt = state.prompt == PromptKind::Command;
  current = &state;
  interruptSeen = 0;
  Install(prompt);
  bool stopped = false;
  while (!state.done) {
    // A signal seen while the prompt was drawn or a key was handled is not
    // left waiting for the next key.
    const WaitResult ready = interruptSeen || resizeSeen ? WaitResult::Interrupted
                                                         : WaitUntilReadable(STDIN_FILENO);
    if (ready == WaitResult::Stopped) {
      stopped = true;
      break;
    }
    if (ready == WaitResult::Failed) {
      state.ended = true;
      break;
    }
    if (ready == WaitResult::Interrupted) {
      if (resizeSeen) {
        resizeSeen = 0;
        rl_resize_terminal();
      }
      if (interruptSeen) {
        // What was typed is abandoned, marked as such on the screen.
        interruptSeen = 0;
        rl_point = rl_end;
        rl_redisplay();
        std::fputs("^C\n", rl_outstream);
        std::fflush(rl_outstream);
        rl_free_line_state();
        rl_callback_sigcleanup();
        rl_replace_line("", 0);
        rl_callback_handler_remove();
        // At "Command: " the same prompt is offered again; elsewhere the
        // command is canceled, or the quitting at the quit question.
        if (atCommandPrompt) {
          Install(prompt);
        } else {
          state.done = true;
          state.interrupted = true;
        }
      }
      continue;
    }
    rl_callback_read_char();
  }
  if (!state.done) rl_callback_handler_remove();
  // readline keeps its end-of-file mark from a Ctrl-D, and would end every
  // later line with an extra line end.
  rl_eof_found = 0;
  current = nullptr;
  if (stopped) return false;
  line = state.line;
  if (state.interrupted && state.prompt == PromptKind::QuitQuestion) {
    // Ctrl-C backs out, here as everywhere: of the quitting.
    line = "NO";
  } else if (state.ended || state.interrupted) {
    // Elsewhere than at "Command: " the answer is withdrawn, which cancels
    // the command as a cancel word would; but it is no word, so that Help's
    // question, where CANCEL names a command, is left.
    withdrawn = !atCommandPrompt;
    line = atCommandPrompt ? "QUIT" : "";
  } else if (atCommandPrompt && history != nullptr) {
    history->Add(line);
  }
  return true;
}

}  // namespace

bool AtTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

std::vector<std::string> CommandWords() {
  std::vector<std::string> words;
  for (int code = 0; code < kCommandCount; ++code) {
    std::string word(Command(code).word);
    if (word.empty()) continue;
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    words.push_back(word);
  }
  std::sort(words.begin(), words.end());
  return words;
}

TerminalOutput::TerminalOutput() = default;

TerminalOutput::~TerminalOutput() {
  WriteOut(pending_);
  pending_.clear();
}

std::string TerminalOutput::TakePrompt() {
  std::string prompt;
  prompt.swap(pending_);
  return prompt;
}

TerminalOutput::int_type TerminalOutput::overflow(int_type ch) {
  if (ch != traits_type::eof()) pending_.push_back(static_cast<char>(ch));
  return traits_type::not_eof(ch);
}

std::streamsize TerminalOutput::xsputn(const char* text, std::streamsize n) {
  pending_.append(text, static_cast<std::size_t>(n));
  return n;
}

int TerminalOutput::sync() {
  const std::size_t end = pending_.rfind('\n');
  if (end != std::string::npos) {
    WriteOut(pending_.substr(0, end + 1));
    pending_.erase(0, end + 1);
  }
  return failed_ ? -1 : 0;
}

void TerminalOutput::WriteOut(const std::string& text) {
  // A terminal that is gone takes nothing more.
  if (!failed_ && !WriteAll(STDOUT_FILENO, text)) failed_ = true;
}

TerminalInput::TerminalInput(TerminalOutput& output, CommandHistory* history)
    : output_(output), history_(history) {
  rl_catch_signals = 0;
  rl_catch_sigwinch = 0;
  rl_attempted_completion_function = Complete;
  rl_completer_word_break_characters = const_cast<char*>(" '\"(,");
  rl_completer_quote_characters = nullptr;
  // Otherwise readline closes the apostrophe before a file name itself,
  // even after a folder name that is to be gone on with.
  rl_basic_quote_characters = "";
  rl_readline_name = "quelmar";
  using_history();
  // Up goes back through the earlier runs' commands too.
  if (history_ != nullptr) {
    for (const std::string& line : history_->Lines()) add_history(line.c_str());
  }
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: the wait must see the interrupt
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, nullptr);
}

TerminalInput::~TerminalInput() { clear_history(); }

TerminalInput::int_type TerminalInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  output_.pubsync();
  const std::string prompt = output_.TakePrompt();
  std::string text;
  bool withdrawn = false;
  if (!ReadEditedLine(prompt, workspace_, history_, text, withdrawn)) return traits_type::eof();
  if (console_ != nullptr) console_->answerWithdrawn = withdrawn;
  line_ = text + "\n";
  setg(line_.data(), line_.data(), line_.data() + line_.size());
  return traits_type::to_int_type(*gptr());
}

}  // namespace quelmar
