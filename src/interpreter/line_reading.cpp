/*
 * Turns a typed line into a command code and the column where its arguments start. GetCommand
 * clears the per-command state, prompts until a line is not empty, looks up its first three
 * characters in the command table and hands the line to ParseCommandLine. ReadAnswerLine also
 * serves the later prompts and is where a cancel or quit word sets the code, so the reset must
 * come before it. Columns count from 1, and 0 stands for an empty line or nothing found.
 */
#include "interpreter/line_reading.hpp"

#include <istream>
#include <ostream>

#include "interpreter/argument_parsing.hpp"
#include "interpreter/command_table.hpp"
#include "interpreter/error_report.hpp"
#include "interpreter/prompting.hpp"

namespace quelmar {

bool ReadConsoleLine(Console& console, CommandLineBuffer& buffer, int& n) {
  // A prompt must be visible before the program waits.
  console.out.flush();
  n = 0;
  if (console.inputEnded) return false;
  std::istream& in = console.in;
  int ch = in.get();
  // Only an end met before any character counts as the end of the input; a last line without a
  // newline is still returned, and the next call finds the end.
  if (ch == std::char_traits<char>::eof()) {
    console.inputEnded = true;
    return false;
  }
  while (ch != std::char_traits<char>::eof() && ch != '\n') {
    // Characters past the line width are read but dropped, so they cannot turn up as the next
    // line.
    if (n < kLineWidth) {
      ++n;
      buffer[n] = static_cast<char>(ch);
    }
    ch = in.get();
  }
  if (n == 1 && buffer[1] == ' ') n = 0;
  return true;
}

namespace {

char Normalise(char ch) {
  if (IsLowerLetter(ch)) return static_cast<char>(ch - 'a' + 'A');
  if (ch == '"') return '\'';
  if (ch == '[') return '(';
  if (ch == ']') return ')';
  if (!IsAllowedCharacter(ch)) return ' ';
  return ch;
}

// A last of 0 passes through untouched. "AB" with two blanks after it goes from 4 to 2, and a lone
// blank goes to 0.
void TrimTrailingBlanks(const CommandLineBuffer& line, int& last) {
  while (last > 1 && line[last] == ' ') --last;
  if (last == 1 && line[1] == ' ') last = 0;
}

}  // namespace

void ReadAnswerLine(Session& s, int& first, int& last) {
  CommandLineBuffer buffer;
  int n = 0;
  const bool wasEnded = s.console.inputEnded;
  const bool read = ReadConsoleLine(s.console, buffer, n);
  s.line = buffer;
  s.line[kLineWidth + 1] = ' ';
  if (!read) {
    // The end of the input cancels whatever was being asked; the line that
    // a typed answer would have ended is ended once.
    if (!wasEnded) s.out() << '\n';
    first = 0;
    last = 0;
    s.commandCode = kCodeCancel;
    return;
  }
  last = n;
  TrimTrailingBlanks(s.line, last);
  for (int i = 1; i <= last; ++i) s.line[i] = Normalise(s.line[i]);
  // Characters that became blanks may now trail the line; a line of them
  // is empty.
  TrimTrailingBlanks(s.line, last);
  first = 1;
  while (first < last && s.line[first] == ' ') ++first;
  if (last == 0) first = 0;
  // Three letters decide, so CANCEL and CAN act alike; on an empty line first is 0 and no key
  // matches.
  if (MatchKey(s.line, first, "CAN")) {
    s.commandCode = kCodeCancel;
  } else if (MatchKey(s.line, first, "QUI") || MatchKey(s.line, first, "EXI") ||
             MatchKey(s.line, first, "END")) {
    s.commandCode = kCodeQuit;
  }
}

// The bounds are clipped to the buffer's columns, the spare one included; an empty range gives 0.
int FindChar(const CommandLineBuffer& line, int lo, int hi, char ch) {
  if (lo < 1) lo = 1;
  if (hi > kLineWidth + 1) hi = kLineWidth + 1;
  for (int i = lo; i <= hi; ++i) {
    if (line[i] == ch) return i;
  }
  return 0;
}

bool MatchKey(const CommandLineBuffer& line, int pos, std::string_view key) {
  if (pos <= 0 || pos + 2 > kLineWidth || key.size() != 3) return false;
  return line[pos] == key[0] && line[pos + 1] == key[1] &&
         line[pos + 2] == key[2];
}

namespace {

// On a match, first moves from the command word to its arguments: in "ADD A B" the blank is at
// column 4, so first becomes 5. It becomes 0 when nothing follows the word.
void LookUpCommand(Session& s) {
  for (int code = kFirstLookupCode; code <= kLastLookupCode; ++code) {
    const std::string_view key = Command(code).key;
    if (!key.empty() && MatchKey(s.line, s.first, key)) {
      s.commandCode = static_cast<std::uint8_t>(code);
      int p = FindChar(s.line, s.first, s.last, ' ');
      if (p == 0) {
        s.first = 0;
        return;
      }
      while (p < kLineWidth && s.line[p] == ' ') ++p;
      s.first = (s.line[p] == ' ') ? 0 : p;
      return;
    }
  }
  if (s.first == 0) s.first = 1;
  ReportError(s, 61, s.first, s.first + 2);
  s.commandCode = kCodeCancel;
}

void ResetCommandState(Session& s) {
  s.executionPhase = false;
  s.errorFlag = false;
  s.argumentCount = 0;
  s.tokenCount = 0;
  s.noArgumentsTyped = false;
  s.inputColumn = 9;
  s.workspace.lastFree = kPoolSize;
  // Only the line about to be read may turn the command into Cancel or
  // Quit; a code left from the previous command must not.
  s.commandCode = kNoCommand;
}

}  // namespace

void GetCommand(Session& s) {
  ResetCommandState(s);
  do {
    s.out() << '\n' << "Command: ";
    ReadAnswerLine(s, s.first, s.last);
    // The ended input has set Cancel and left first at 0, so without this return the loop would
    // prompt for ever. Quit replaces the Cancel, and nothing is parsed.
    if (s.console.inputEnded) {
      s.console.endedAtCommandPrompt = true;
      s.commandCode = kCodeQuit;
      return;
    }
  } while (s.first == 0);

  // Without parentheses a comma only separates, so "ADD A,B" reads as "ADD A B"; with them the
  // commas stay for the parser. Square brackets have already become parentheses here.
  if (FindChar(s.line, 1, kLineWidth, '(') == 0 &&
      FindChar(s.line, 1, kLineWidth, ')') == 0) {
    for (int i = 1; i <= kLineWidth; ++i) {
      if (s.line[i] == ',') s.line[i] = ' ';
    }
  }

  // A cancel or quit word has already set its code and must not be looked up again.
  if (s.commandCode != kCodeCancel && s.commandCode != kCodeQuit) {
    LookUpCommand(s);
  }
  ParseCommandLine(s);
}

}  // namespace quelmar
