/*
 * Asks yes-or-no questions in which only an answer starting with N declines, reading the answer
 * into the same line buffer that holds the command.
 */
#include "interpreter/questions.hpp"

#include <ostream>
#include <string>

#include "base/console_line.hpp"
#include "base/session.hpp"

namespace quelmar {

bool AnsweredNo(Session& s, std::string_view question) {
  s.out() << question;
  int first = 0;
  int last = 0;
  ReadAnswerLine(s, first, last);
  // Columns start at 1, so a first of 0 is no column and counts as yes.
  return first > 0 && s.command.line[first] == 'N';
}

bool ConfirmMatrixOverwrite(Session& s, int a, int b) {
  if (!s.settings.warnOn) return true;
  // Copied before asking: columns 5 to 7 give 7 - 5 + 1 = 3 characters.
  const std::string name(&s.command.line[a], static_cast<std::size_t>(b - a + 1));
  const bool no =
      AnsweredNo(s, "Do you really want to overwrite " + name + "? <YES> ");
  if (Stopped(s)) return false;  // nothing is deleted
  if (no) {
    s.command.errorFlag = true;
    s.command.code = kCodeCancel;
    return false;
  }
  // The answer replaced the line; the name must stand in its columns again.
  for (int i = a; i <= b; ++i) s.command.line[i] = name[static_cast<std::size_t>(i - a)];
  return true;
}

bool ConfirmWorkspaceOverwrite(Session& s) {
  if (!s.settings.warnOn) return true;
  const bool no = AnsweredNo(s, "Do you really want to overwrite the workspace? <YES> ");
  // Tested before the answer, so a stop is not turned into Cancel.
  if (Stopped(s)) return false;
  if (no) {
    s.command.code = kCodeCancel;
    return false;
  }
  return true;
}

}  // namespace quelmar
