// GET: reading, recognising and parsing one command.
#include "interpreter/command_reading.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "base/command_table.hpp"
#include "base/console_line.hpp"
#include "base/error_report.hpp"
#include "base/session.hpp"
#include "interpreter/argument_parsing.hpp"
#include "interpreter/prompting.hpp"
#include "interpreter/spec_items.hpp"
#include "interpreter/tokenising.hpp"

namespace quelmar {

namespace {

// Sets the code and moves first to the arguments, or to 0 when the word stands alone. With a word
// in columns 1 to 6 and an argument at column 8, the blank is found at 7 and first becomes 8.
void LookUpCommand(Session& s) {
  const int code = CommandCodeAt(s.command.line, s.command.first);
  if (code != kNoCommand) {
    s.command.code = static_cast<std::uint8_t>(code);
    int p = FindChar(s.command.line, s.command.first, s.command.last, ' ');
    if (p == 0) {
      s.command.first = 0;
      return;
    }
    while (p < kLineWidth && s.command.line[p] == ' ') ++p;
    s.command.first = (s.command.line[p] == ' ') ? 0 : p;
    return;
  }
  if (s.command.first == 0) s.command.first = 1;
  ReportError(s, 61, s.command.first, s.command.first + 2);
  s.command.code = kCodeCancel;
}

void ResetCommandState(Session& s) {
  s.command.Renew();
  s.workspace.lastFree = kPoolSize;
}

// Whether any of the eight characters in word is ch.
bool HoldsCharacter(std::uint64_t word, char ch) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  // A matching byte becomes 0 here. Subtracting 1 then turns it into 0xFF, whose high bit survives
  // the masks, while 0x01 becomes 0 and leaves none. A borrow can mark the byte above too, but
  // only when a real match lies below it.
  const std::uint64_t v = word ^ (kOnes * static_cast<unsigned char>(ch));
  return ((v - kOnes) & ~v & (kOnes << 7)) != 0;
}

// Without parentheses on the line, commas separate like blanks. The scan
// takes eight columns at a time: it runs on every line.
void BlankCommas(CommandLineBuffer& line, int last) {
  bool comma = false;
  int i = 1;
  // Takes only full groups within the line: with last at 20, columns 1 to 8 and 9 to 16 go here
  // and 17 to 20 one by one below.
  for (; i + 7 <= last; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, &line.column[static_cast<std::size_t>(i)], sizeof word);
    if (HoldsCharacter(word, '(') || HoldsCharacter(word, ')')) return;
    comma = comma || HoldsCharacter(word, ',');
  }
  for (; i <= last; ++i) {
    if (line[i] == '(' || line[i] == ')') return;
    comma = comma || line[i] == ',';
  }
  if (!comma) return;
  for (int k = 1; k <= last; ++k) {
    if (line[k] == ',') line[k] = ' ';
  }
}

}  // namespace

void ParseCommandLine(Session& s) {
  ParseState& ps = s.command.parse;
  ps = ParseState{};
  if (s.command.first == 0) {
    s.command.noArgumentsTyped = true;
  } else {
    Tokenise(s, s.command.first, s.command.last, false);
  }
  while (!s.command.errorFlag && !s.command.noArgumentsTyped &&
         SpecChar(s.command.code, ps.p) != '.' && !Stopped(s)) {
    // ps.p stays on this item until SatisfyItem moves past it, so after a failure it still marks
    // the item to be served.
    ps.pp = ps.p;
    DecodeSpecItem(s.command.code, ps.kind, ps.separator, ps.pp);
    if (SatisfyItem(s, s.command.last) == ItemOutcome::Failed) break;
  }
  if ((s.command.errorFlag || s.command.noArgumentsTyped) && !Stopped(s)) {
    PromptForArguments(s);
  }
}

void GetCommand(Session& s) {
  ResetCommandState(s);
  do {
    s.out().write("\nCommand: ", 10);
    ReadAnswerLine(s, s.command.first, s.command.last, LineRole::Command);
    // The end of input arrives as a cancel. It becomes a quit, since another prompt would meet the
    // same end.
    if (s.console.inputEnded) {
      s.console.endedAtCommandPrompt = true;
      s.command.code = kCodeQuit;
      return;
    }
  } while (s.command.first == 0);

  BlankCommas(s.command.line, s.command.last);

  if (s.command.code != kCodeCancel && s.command.code != kCodeQuit) {
    LookUpCommand(s);
  }
  ParseCommandLine(s);
}

}  // namespace quelmar
