#include "console/terminal_console.hpp"

#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "base/session.hpp"
#include "console/command_history.hpp"
#include "console/line_rules.hpp"
#include "console/pipe_console.hpp"
#include "console/process_signals.hpp"

namespace quelmar {
namespace {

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

// The list of file names shown without the apostrophe each one starts with.
extern "C" void ShowWithoutApostrophe(char** matches, int count, int longest) {
  std::vector<char*> shown;
  for (int i = 0; i <= count; ++i) shown.push_back(matches[i] + (matches[i][0] == '\'' ? 1 : 0));
  shown.push_back(nullptr);
  rl_display_match_list(shown.data(), count, longest > 1 ? longest - 1 : longest);
  rl_forced_update_display();
}

extern "C" char** Complete(const char* text, int start, int) {
  rl_attempted_completion_over = 1;
  rl_completion_append_character = ' ';
  const PromptKind prompt = current != nullptr ? current->prompt : PromptKind::Other;
  CompletionCandidates found =
      CandidatesFor(std::string_view(rl_line_buffer, static_cast<std::size_t>(start)), text,
                    prompt, current != nullptr ? current->workspace : nullptr);
  rl_completion_display_matches_hook =
      found.listedWithoutApostrophe ? ShowWithoutApostrophe : nullptr;
  candidates = std::move(found.words);
  if (candidates.empty()) return nullptr;
  // A folder is to be gone into, not closed.
  if (candidates.size() == 1 && candidates.front().back() == '/') rl_completion_suppress_append = 1;
  return rl_completion_matches(text, NextCandidate);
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
  state.prompt = KindOfPrompt(prompt);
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
        if (DecideLine(state.prompt, LineEnd::Interrupted, {}).again) {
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
  const LineEnd end = state.ended         ? LineEnd::Ended
                      : state.interrupted ? LineEnd::Interrupted
                                          : LineEnd::Typed;
  LineDecision decision = DecideLine(state.prompt, end, std::move(state.line));
  withdrawn = decision.withdrawn;
  line = std::move(decision.line);
  if (decision.toHistory && history != nullptr) history->Add(line);
  return true;
}

}  // namespace

bool AtTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

TerminalOutput::~TerminalOutput() { DeliverAll(); }

// A terminal that is gone takes nothing more.
bool TerminalOutput::Deliver(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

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
