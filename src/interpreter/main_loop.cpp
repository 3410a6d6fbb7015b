#include "interpreter/main_loop.hpp"

#include <cmath>
#include <limits>
#include <ostream>

#include "base/command_table.hpp"
#include "base/escaped_failure.hpp"
#include "base/session.hpp"
#include "interpreter/command_reading.hpp"
#include "interpreter/echo.hpp"
#include "storage/group_storage.hpp"
#include "workspace/workspace.hpp"
#ifdef QUELMAR_CHECK_INVARIANTS
#include "workspace/workspace_invariants.hpp"
#endif

namespace quelmar {

Real RoundingScaleFor(int places) {
  // The number writer needs the scale only up to 4 places; above the range
  // of a single-precision real any value will do, but it must stay finite.
  if (places > 38) return std::numeric_limits<Real>::max();
  const long double scale =
      std::exp(std::log(10.0L) * static_cast<long double>(places));
  return static_cast<Real>(scale);
}

void InitialiseSession(Session& s) {
  s.appendStarted = false;
  ClearWorkspace(s.workspace);
  SessionSettings& set = s.settings;
  set.quitRequested = false;
  set.warnOn = true;
  set.echoOn = true;
  set.decimalPlaces = 2;
  set.roundingScale = RoundingScaleFor(set.decimalPlaces);
  set.fieldWidth = static_cast<Int16>(set.decimalPlaces + 7);
  set.screenHeight = 24;
  set.screenWidth = 80;
  s.out() << '\n' << "Quelmar" << '\n';
}

void ExecuteCommand(Session& s) {
  s.command.executionPhase = true;
  if (s.command.code == kEcho ||
      (s.command.code != kNoEcho && s.settings.echoOn)) {
    EchoCommand(s);
  }
  const ModuleEntry module = Command(s.command.code).module;
  if (module != nullptr) module(s);
  s.fileSystem->ForgetChecks();
}

int RunSession(Session& s, std::ostream& err) {
  // An exception out of a command (an allocation that failed) ends the run
  // as the end of the input does; the console keeps the messages of the
  // command language, and the caller learns why on err.
  bool escaped = false;
  try {
    InitialiseSession(s);
    do {
      GetCommand(s);
      if (s.console.endedAtCommandPrompt) break;
      ExecuteCommand(s);
#ifdef QUELMAR_CHECK_INVARIANTS
      // Checking builds stop at the first command that breaks the workspace.
      AbortOnWorkspaceViolation(s.workspace, s.command.code);
#endif
    } while (!s.settings.quitRequested && !s.console.inputEnded);
  } catch (...) {
    escaped = true;
    ReportEscapedFailure(err, ": the run ends as at the end of the input");
  }
  bool appendsKept = false;
  try {
    appendsKept = EndOfRunGroupStorage(s);
  } catch (...) {
    // The temporary storage file is discarded unless its close was done.
    if (!escaped) ReportEscapedFailure(err, ": the run ends here");
    escaped = true;
  }
#ifdef QUELMAR_CHECK_INVARIANTS
  // A command cut short by an exception may leave its work half done; the
  // workspace is not used again.
  if (!escaped) AbortOnWorkspaceViolation(s.workspace, s.command.code);
#endif
  s.out().flush();
  if (!s.out()) s.console.outputFailed = true;
  // Reports at the console are part of the dialogue; a failure the console
  // could not show, or data the caller will not find, is not.
  const bool endedAtReport = s.console.endAtReport && s.console.reportWritten;
  return escaped || s.console.outputFailed || !appendsKept || endedAtReport ? 1 : 0;
}

int RunSession(Session& s) {
  std::ostream nowhere(nullptr);
  return RunSession(s, nowhere);
}

}  // namespace quelmar
