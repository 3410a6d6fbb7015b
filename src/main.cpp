#include <unistd.h>

#include <istream>
#include <ostream>

#include "interpreter/base/session.hpp"
#include "interpreter/main_loop.hpp"
#include "interpreter/pipe_console.hpp"
#include "interpreter/process_signals.hpp"
#include "interpreter/terminal_console.hpp"
#include "storage/file_layer.hpp"

namespace {

int Run() {
  using namespace quelmar;
  if (AtTerminal()) {
    // Line editing only where a person types; piped input and output stay
    // plain, byte for byte.
    TerminalOutput output;
    TerminalInput input(output);
    std::istream in(&input);
    std::ostream out(&output);
    Session session(in, out, MakeRealFileSystem());
    session.console.stopRequested = StopRequested;
    input.SetWorkspace(&session.workspace);
    input.SetConsole(&session.console);
    const int status = RunSession(session);
    out.flush();
    return status;
  }
  PipeInput input(STDIN_FILENO);
  PipeOutput output(STDOUT_FILENO);
  std::istream in(&input);
  std::ostream out(&output);
  Session session(in, out, MakeRealFileSystem());
  session.console.stopRequested = StopRequested;
  return RunSession(session);
}

}  // namespace

int main() {
  // Ctrl-C at a terminal abandons the line being typed; anywhere else it
  // ends the run like the other signals that ask a program to stop.
  quelmar::InstallSignalHandling(!isatty(STDIN_FILENO));
  const int status = Run();
  // The streams and the session are gone, everything is written and every
  // file closed: only now may a signal end the process.
  if (const int signal = quelmar::StopSignal()) quelmar::EndBySignal(signal);
  return status;
}
