#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/escaped_failure.hpp"
#include "base/platform.hpp"
#include "base/session.hpp"
#include "console/file_input.hpp"
#include "console/pipe_console.hpp"
#include "console/process_signals.hpp"
#include "console/program_arguments.hpp"
#ifdef QUELMAR_BROWSER
#include "console/browser_console.hpp"
#endif
#ifndef __EMSCRIPTEN__
#include "console/command_history.hpp"
#include "console/terminal_console.hpp"
#endif
#include "interpreter/main_loop.hpp"
#include "linalg/vector_width.hpp"
#include "storage/export_command.hpp"
#include "storage/file_layer.hpp"
#include "storage/import_command.hpp"

namespace {

using namespace quelmar;

// Text for the caller rather than the dialogue: the session's streams are
// not there yet. A failure to say it changes only a status 0, to 1, and is
// reported on standard error where that can be written; otherwise the
// status is that of the cause (a usage error stays 2).
int Say(int fd, std::string_view text, int status, std::string_view done = {}) {
  bool said = false;
  {
    PipeOutput buffer(fd);
    std::ostream out(&buffer);
    out << text << std::flush;
    said = static_cast<bool>(out);
  }
  if (said || status != 0) return status;
  PipeOutput buffer(STDERR_FILENO);
  std::ostream err(&buffer);
  err << "quelmar: standard output could not be written" << done << '\n' << std::flush;
  return 1;
}

// Reports are copied to standard error, naming file and line, unless a
// person types the lines (origin says so file by file; without one the
// lines come from standard input). A line editor learns the session's
// workspace and console in attach.
int RunSession(std::streambuf& input, std::streambuf& output, bool bail,
               const InputOrigin* origin, bool copyReports,
               const std::function<void(Session&)>& attach = {}) {
  PipeOutput errBuffer(STDERR_FILENO);
  std::ostream err(&errBuffer);
  std::istream in(&input);
  std::ostream out(&output);
  Session session(in, out, MakeRealFileSystem());
  session.console.stopRequested = StopRequested;
  session.console.endAtReport = bail;
  session.console.origin = origin;
  if (attach) attach(session);
  if (copyReports) session.console.reportCopy = &err;
  const int status = quelmar::RunSession(session, err);
  out.flush();
  return status;
}

#ifndef QUELMAR_BROWSER
// Standard input and output plain, byte for byte.
int RunAtPipe(bool bail) {
  PipeInput input(STDIN_FILENO);
  PipeOutput output(STDOUT_FILENO);
  return RunSession(input, output, bail, nullptr, !IsTerminal(STDIN_FILENO));
}
#endif

#ifndef __EMSCRIPTEN__
// Line editing where a person types. Where the history is kept is looked
// up in the environment here.
int RunAtTerminal(bool bail) {
  const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  std::optional<CommandHistory> history;
  if (std::optional<HistoryPlace> place = HistoryPlaceFrom(
          std::getenv("QUELMAR_HISTORY"), std::getenv("XDG_STATE_HOME"), std::getenv("HOME"))) {
    history.emplace(*fs, std::move(*place));
  }
  int status = 0;
  {
    TerminalOutput output;
    TerminalInput input(output, history ? &*history : nullptr);
    status = RunSession(input, output, bail, nullptr, false, [&input](Session& session) {
      input.SetWorkspace(&session.workspace);
      input.SetConsole(&session.console);
    });
  }
  // After the session's last word, and whatever ended the run: a history
  // that cannot be kept is said once, and changes nothing else.
  if (history) {
    const std::string note = history->Save();
    if (!note.empty()) {
      PipeOutput buffer(STDERR_FILENO);
      std::ostream err(&buffer);
      err << note << '\n' << std::flush;
    }
  }
  return status;
}
#endif

#ifdef QUELMAR_BROWSER
// In the page: the browser console, with the file system whose changes
// it persists.
int RunInBrowser(bool bail) {
  std::shared_ptr<WriteCounter> writes;
  std::unique_ptr<FileSystem> fs = MakeBrowserFileSystem(writes);
  int status = 0;
  {
    PipeOutput errBuffer(STDERR_FILENO);
    std::ostream err(&errBuffer);
    BrowserOutput output;
    BrowserInput input(output, writes);
    std::istream in(&input);
    std::ostream out(&output);
    Session session(in, out, std::move(fs));
    session.console.stopRequested = StopRequested;
    session.console.endAtReport = bail;
    input.SetWorkspace(&session.workspace);
    input.SetConsole(&session.console);
    status = quelmar::RunSession(session, err);
    out.flush();
  }
  EndBrowserSession(status);
  return status;
}
#endif

// The console for the commands of standard input. Natively the line
// editor where a person types at a terminal, else the pipe console; in
// the page the browser console. The WebAssembly build for node has no line
// editor, and under node the C library takes
// every standard stream for a terminal, piped or not: it reads as from a
// pipe.
using ConsoleRun = int (*)(bool bail);
ConsoleRun ChooseConsole() {
#if defined(QUELMAR_BROWSER)
  return RunInBrowser;
#elif defined(__EMSCRIPTEN__)
  return RunAtPipe;
#else
  return AtTerminal() ? RunAtTerminal : RunAtPipe;
#endif
}

int Run(bool bail, std::optional<std::vector<int>> files,
        const std::vector<std::string>& names) {
  if (files) {
    // Nobody types these lines, so there is no line editor; the terminal
    // output exists only to hand the prompt to it, so output stays plain.
    ChainedInput input(std::move(*files), names);
    PipeOutput output(STDOUT_FILENO);
    return RunSession(input, output, bail, &input, true);
  }
  return ChooseConsole()(bail);
}

// Everything but the signal set-up, which comes before it.
int Main(int argc, char** argv) {
  const std::variant<ProgramArguments, UsageError> parsed = ParseProgramArguments(argc, argv);
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    return Say(STDERR_FILENO, UsageErrorText(*error), 2);
  }
  const ProgramArguments* arguments = &std::get<ProgramArguments>(parsed);
  if (arguments->help) return Say(STDOUT_FILENO, HelpText(), 0);
  if (arguments->version) return Say(STDOUT_FILENO, "quelmar " QUELMAR_VERSION "\n", 0);
  if (arguments->importSource) {
    ImportRequest request{*arguments->importSource, arguments->importTarget,
                          arguments->force};
    request.stopRequested = StopRequested;
    PipeOutput outBuffer(STDOUT_FILENO);
    PipeOutput errBuffer(STDERR_FILENO);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    const int status = RunImport(*MakeRealFileSystem(), request, out, err);
    err.flush();
    return status;
  }
  if (!arguments->exportFiles.empty()) {
    const std::vector<std::string>& names = arguments->exportFiles;
    ExportRequest request;
    request.source = names.front();
    if (names.size() == 3) request.matrixName = names[1];
    request.output = names.back();
    if (arguments->exportFormat) {
      const std::string& format = *arguments->exportFormat;
      request.format = format == "csv"   ? ExportFormat::Csv
                       : format == "mtx" ? ExportFormat::MatrixMarket
                                         : ExportFormat::Svg;
    }
    request.force = arguments->force;
    request.stopRequested = StopRequested;
    const ExportOutcome outcome = RunExport(*MakeRealFileSystem(), request);
    if (outcome.status == 0 && request.output == "-") {
      return Say(STDOUT_FILENO, outcome.data, 0);
    }
    return Say(outcome.status == 0 ? STDOUT_FILENO : STDERR_FILENO, outcome.message,
               outcome.status, "; " + request.output + " was written");
  }
  std::optional<std::vector<int>> files;
  if (!arguments->files.empty()) {
    auto opened = OpenInputFiles(arguments->files);
    if (const auto* unreadable = std::get_if<UnreadableFile>(&opened)) {
      return Say(STDERR_FILENO,
                 "quelmar: " + unreadable->name + ": " + SystemErrorText(unreadable->error) + "\n", 2);
    }
    files = std::move(std::get<std::vector<int>>(opened));
  }
  // Ctrl-C at the line editor abandons the line being typed; anywhere else
  // it ends the run like the other signals that ask a program to stop.
  if (!files && IsTerminal(STDIN_FILENO)) quelmar::GiveBackInterrupt();
  return Run(arguments->bail, std::move(files), arguments->files);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else, for every mode: from here on a stop signal is a
  // request the program answers in good order, and a write beyond the
  // file-size limit or into a pipe nobody reads fails with its report.
  quelmar::InstallSignalHandling();
  // The kernels' vector width, fixed for the whole run before any session
  // or job starts (QUELMAR_VECTOR_WIDTH may narrow it).
  static_cast<void>(quelmar::ProgramVectorWidth());
  int status = 1;
  try {
    status = Main(argc, argv);
  } catch (...) {
    // The session and the jobs catch their own; this is what is left, such
    // as an allocation that failed before either began.
    PipeOutput buffer(STDERR_FILENO);
    std::ostream err(&buffer);
    quelmar::ReportEscapedFailure(err, "");
    status = 1;
  }
  // The streams and the session are gone, everything is written and every
  // file closed: only now may a signal end the process.
  if (const int signal = quelmar::StopSignal()) quelmar::EndBySignal(signal);
  return status;
}
