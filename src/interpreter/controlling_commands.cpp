// EXEC07: the controlling commands: settings, Delete and Quit.
#include <ostream>

#include "interpreter/base/console_line.hpp"
#include "interpreter/main_loop.hpp"
#include "interpreter/base/modules.hpp"
#include "interpreter/base/session.hpp"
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
  s.out() << '\n' << "Do you really want to quit the program? <YES> ";
  int first = 0;
  int last = 0;
  ReadAnswerLine(s, first, last);
  if (first > 0 && s.command.line[first] == 'N') s.settings.quitRequested = false;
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
    case 8: SetDecimalPlaces(s); break;
    case 9: Delete(s); break;
    case 13: s.settings.echoOn = true; break;
    case 14: case 16: case 28: Quit(s); break;
    case 18: s.settings.screenHeight = IntegerOrDefault(s, 24); break;
    case 25: s.settings.echoOn = false; break;
    case 26: s.settings.warnOn = false; break;
    case 46: s.settings.warnOn = true; break;
    case 47: s.settings.screenWidth = IntegerOrDefault(s, 80); break;
    default: break;
  }
}

}  // namespace quelmar
