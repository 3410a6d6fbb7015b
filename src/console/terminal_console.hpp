// The console at a terminal: line editing, history of this run and Tab
// completion, through GNU readline. The session still reads plain lines
// from an istream and writes to an ostream; these stream buffers sit
// underneath, so every command behaves exactly as when its input is piped.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "console/held_prompt_output.hpp"

namespace quelmar {

class CommandHistory;
struct Console;
struct Workspace;

// Output to the terminal, its prompts held back for readline.
class TerminalOutput : public HeldPromptOutput {
 public:
  ~TerminalOutput() override;

 protected:
  bool Deliver(std::string_view text) override;
};

// Input from the terminal, one edited line at a time. The line editor
// shows the prompt held back by the output. At the command prompt Ctrl-C
// abandons the line being typed and starts it again, and Ctrl-D on an
// empty line reads as QUIT. At the quit question Ctrl-C answers NO and
// Ctrl-D confirms. At every other prompt both cancel the command as a
// cancel word does, but leave Help's question as an empty answer.
// Up recalls every earlier line of the run, and before them the lines the
// history (if any) kept from earlier runs; it is given the lines typed at
// the command prompt.
class TerminalInput : public std::streambuf {
 public:
  TerminalInput(TerminalOutput& output, CommandHistory* history);
  ~TerminalInput() override;
  // Matrix names for completion are looked up here.
  void SetWorkspace(const Workspace* workspace) { workspace_ = workspace; }
  // Told when Ctrl-D withdraws the answer to a question.
  void SetConsole(Console* console) { console_ = console; }

 protected:
  int_type underflow() override;

 private:
  TerminalOutput& output_;
  CommandHistory* history_;
  const Workspace* workspace_ = nullptr;
  Console* console_ = nullptr;
  std::string line_;
};

// True when both standard input and standard output are terminals.
bool AtTerminal();

}  // namespace quelmar
