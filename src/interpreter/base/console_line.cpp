#include "interpreter/base/console_line.hpp"

#include <istream>
#include <ostream>

#include "interpreter/base/command_table.hpp"

namespace quelmar {

bool ReadConsoleLine(Console& console, CommandLineBuffer& buffer, int& n) {
  // A prompt must be visible before the program can wait for input. While
  // typed lines are already at hand nothing waits, and the output gathers
  // into fewer, larger writes.
  std::streambuf* typed = console.in.rdbuf();
  if (typed == nullptr || typed->in_avail() <= 0) console.out.flush();
  n = 0;
  if (console.inputEnded) return false;
  if (!console.out) console.outputFailed = true;
  if (console.outputFailed || (console.endAtReport && console.reportWritten) ||
      (console.stopRequested != nullptr && console.stopRequested())) {
    console.inputEnded = true;
    return false;
  }
  std::istream& in = console.in;
  int ch = in.get();
  if (ch == std::char_traits<char>::eof()) {
    console.inputEnded = true;
    return false;
  }
  while (ch != std::char_traits<char>::eof() && ch != '\n') {
    if (n < kLineWidth) {
      ++n;
      buffer[n] = static_cast<char>(ch);
    }
    ch = in.get();
  }
  // A line cut short by a signal that ends the run is not a line the user
  // finished typing.
  if (ch == std::char_traits<char>::eof() && console.stopRequested != nullptr &&
      console.stopRequested()) {
    console.inputEnded = true;
    return false;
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

void TrimTrailingBlanks(const CommandLineBuffer& line, int& last) {
  while (last > 1 && line[last] == ' ') --last;
  if (last == 1 && line[1] == ' ') last = 0;
}

// The raw line, before normalisation would turn "#" into a blank.
bool IsComment(const CommandLineBuffer& buffer, int n) {
  int i = 1;
  while (i <= n && (buffer[i] == ' ' || buffer[i] == '\t')) ++i;
  return i <= n && buffer[i] == '#';
}

}  // namespace

void ReadAnswerLine(Session& s, int& first, int& last, LineRole role) {
  CommandLineBuffer buffer;
  int n = 0;
  const bool wasEnded = s.console.inputEnded;
  const bool read = ReadConsoleLine(s.console, buffer, n);
  CommandLineBuffer& line = s.command.line;
  line = buffer;
  line[kLineWidth + 1] = ' ';
  if (!read) {
    // The end of the input cancels whatever was being asked; the line that
    // a typed answer would have ended is ended once.
    if (!wasEnded) s.out() << '\n';
    first = 0;
    last = 0;
    s.command.code = kCodeCancel;
    return;
  }
  if (role == LineRole::Command && IsComment(buffer, n)) {
    line.Clear();
    first = 0;
    last = 0;
    return;
  }
  last = n;
  TrimTrailingBlanks(line, last);
  for (int i = 1; i <= last; ++i) line[i] = Normalise(line[i]);
  // Characters that became blanks may now trail the line; a line of them
  // is empty.
  TrimTrailingBlanks(line, last);
  first = 1;
  while (first < last && line[first] == ' ') ++first;
  if (last == 0) first = 0;
  if (s.console.answerWithdrawn) {
    s.console.answerWithdrawn = false;
    first = 0;
    last = 0;
    s.command.code = kCodeCancel;
  } else if (MatchKey(line, first, "CAN")) {
    s.command.code = kCodeCancel;
  } else if (MatchKey(line, first, "QUI") || MatchKey(line, first, "EXI") ||
             MatchKey(line, first, "END")) {
    s.command.code = kCodeQuit;
  }
}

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

int CommandCodeAt(const CommandLineBuffer& line, int pos) {
  for (int code = kFirstLookupCode; code <= kLastLookupCode; ++code) {
    const std::string_view key = Command(code).key;
    if (!key.empty() && MatchKey(line, pos, key)) return code;
  }
  return kNoCommand;
}

}  // namespace quelmar
