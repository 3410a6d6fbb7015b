/*
 * Loops over the spec items from the shared parse position, reading and tokenising each answer and
 * handing it to SatisfyItem, until the final period, a stop or an empty answer to an item without
 * a default.
 */
#include "interpreter/prompting.hpp"

#include <ostream>

#include "base/command_table.hpp"
#include "base/console_line.hpp"
#include "base/session.hpp"
#include "interpreter/argument_parsing.hpp"
#include "interpreter/echo.hpp"
#include "interpreter/spec_items.hpp"
#include "interpreter/tokenising.hpp"

namespace quelmar {

namespace {

void ShowPrompt(Session& s, ArgumentKind kind, char separator, int position) {
  std::ostream& out = s.out();
  WriteKindLabel(s, kind, separator, position);
  out << ": ";
  s.command.inputColumn += 2;
  if (separator == ')') {
    // The default text is 18 columns wide: 9 up to the blank after the word default, 7 for Integer
    // or NewName, 2 for the closing bracket and its blank.
    s.command.inputColumn += 18;
    out << "<default "
        << (kind == ArgumentKind::Integer ? "Integer" : "NewName") << "> ";
  }
}

}  // namespace

void PromptForArguments(Session& s) {
  ParseState& ps = s.command.parse;
  const int code = s.command.code;
  if (SpecChar(code, ps.p) != '.') {
    s.out() << '\n';
    EchoCommand(s);
  }
  while (SpecChar(code, ps.p) != '.' && !Stopped(s)) {
    s.command.errorFlag = false;
    // pp moves off p once an item is decoded, so a repeated question keeps its kind and separator.
    if (ps.pp == ps.p) DecodeSpecItem(code, ps.kind, ps.separator, ps.pp);
    ShowPrompt(s, ps.kind, ps.separator, ps.pp);
    ReadAnswerLine(s, s.command.first, s.command.last);
    // Any way out of a prompt, a quit word included, only cancels.
    if (Stopped(s) || (s.command.last == 0 && ps.separator != ')')) {
      s.command.code = kCodeCancel;
      break;
    }
    Tokenise(s, s.command.first, s.command.last, ps.kind == ArgumentKind::FileName);
    // p has not moved, so the same item is asked for again.
    if (s.command.errorFlag || Stopped(s)) continue;
    ps.k = 1;
    SatisfyItem(s, s.command.last);
  }
}

}  // namespace quelmar
