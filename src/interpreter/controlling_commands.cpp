// EXEC07: the controlling commands: settings, Delete and Quit.
#include <ostream>

#include "base/command_table.hpp"
#include "base/modules.hpp"
#include "base/session.hpp"
#include "interpreter/main_loop.hpp"
#include "interpreter/questions.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

// The integer of record 1, or the default when it was omitted.
Int16 IntegerOrDefault(const Session& s, Int16 fallback) {
  if (s.command.argumentCount >= 1 && s.command.argument[1].kind == RecordKind::Integer) {
    return s.command.argument[1].integer;
  }
  return fallback;
}

void SetDecimalPlaces(Session& s) {
  SessionSettings& set = s.settings;
  set.decimalPlaces = IntegerOrDefault(s, 2);
  set.roundingScale = RoundingScaleFor(set.decimalPlaces);
  set.fieldWidth =
      static_cast<Int16>(set.decimalPlaces > 4 ? 13 : set.decimalPlaces + 7);
}

void Quit(Session& s) {
  s.settings.quitRequested = true;
  if (!s.settings.warnOn) return;
  // Only an answer beginning with N keeps the program running; a cancel
  // word confirms like any other answer.
  s.out() << '\n';
  if (AnsweredNo(s, "Do you really want to quit the program? <YES> ")) {
    s.settings.quitRequested = false;
  }
}

void Delete(Session& s) {
  for (int i = 1; i <= s.command.argumentCount; ++i) {
    if (s.command.argument[i].kind == RecordKind::All) {
      ClearWorkspace(s.workspace);
      return;
    }
  }
  // Each stored matrix is deleted once, in the order first named.
  for (int i = 1; i < s.command.argumentCount; ++i) {
    int j = i + 1;
    while (j <= s.command.argumentCount) {
      if (s.command.argument[j].header == s.command.argument[i].header) {
        for (int m = j; m < s.command.argumentCount; ++m) {
          s.command.argument[m] = s.command.argument[m + 1];
        }
        --s.command.argumentCount;
      } else {
        ++j;
      }
    }
  }
  for (int i = 1; i <= s.command.argumentCount; ++i) {
    DeleteMatrix(s.workspace, s.command.argument[i].header);
  }
}

}  // namespace

void EXEC07(Session& s) {
  switch (s.command.code) {
    case kDecimal: SetDecimalPlaces(s); break;
    case kDelete: Delete(s); break;
    case kEcho: s.settings.echoOn = true; break;
    case kEnd: case kExit: case kCodeQuit: Quit(s); break;
    case kHeight: s.settings.screenHeight = IntegerOrDefault(s, 24); break;
    case kNoEcho: s.settings.echoOn = false; break;
    case kNoWarn: s.settings.warnOn = false; break;
    case kWarn: s.settings.warnOn = true; break;
    case kWidth: s.settings.screenWidth = IntegerOrDefault(s, 80); break;
    default: break;
  }
}

}  // namespace quelmar
