#include "base/console_line.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

#include "base/command_table.hpp"
#include "base/file_names.hpp"

namespace quelmar {
namespace {

// Counts the line just read in its file and keeps it as read, for the
// report lines that name it.
void NoteLine(Console& console, const CommandLineBuffer& buffer, int n) {
  if (console.reportCopy == nullptr) return;
  const InputFile file = console.origin != nullptr ? console.origin->CurrentFile()
                                                   : InputFile{0, "-", false};
  if (console.lineNumber == 0 || file.index != console.lineFile.index) {
    console.lineNumber = 0;
  }
  console.lineFile = file;
  ++console.lineNumber;
  console.lineText.assign(&buffer.column[1], static_cast<std::size_t>(n));
}

}  // namespace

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
  // Straight from the stream buffer: a character at a time through the
  // stream would cost more than the rest of a short command.
  std::streambuf* from = typed;
  constexpr int kEnd = std::char_traits<char>::eof();
  int ch = from == nullptr ? kEnd : from->sbumpc();
  if (ch == kEnd) {
    console.in.setstate(std::ios::eofbit);
    console.inputEnded = true;
    return false;
  }
  while (ch != kEnd && ch != '\n') {
    if (n < kLineWidth) {
      ++n;
      buffer[n] = static_cast<char>(ch);
    }
    ch = from->sbumpc();
  }
  if (ch == kEnd) console.in.setstate(std::ios::eofbit);
  // A line cut short by a signal that ends the run is not a line the user
  // finished typing.
  if (ch == kEnd && console.stopRequested != nullptr &&
      console.stopRequested()) {
    console.inputEnded = true;
    return false;
  }
  NoteLine(console, buffer, n);
  if (n == 1 && buffer[1] == ' ') n = 0;
  return true;
}

namespace {

void TrimTrailingBlanks(const CommandLineBuffer& line, int& last) {
  while (last > 1 && line[last] == ' ') --last;
  if (last == 1 && line[1] == ' ') last = 0;
}

// The column where a comment starts on a raw command line, n + 1 when
// there is none: the first "#" outside a quoted name. It must be found
// before normalisation turns "#" into a blank. A quoted name is read as
// the tokeniser reads it: an apostrophe (or a double quote, which reads as
// one) at the start of a word opens it and the next one closes it, and a
// new word starts right after; one that is never closed is only its word,
// and a "#" after it starts the comment.
int CommentStart(const CommandLineBuffer& buffer, int n) {
  const auto isQuote = [](char ch) { return ch == '\'' || ch == '"'; };
  const auto endsWord = [](char ch) { return ch == ',' || NormaliseTypedCharacter(ch) == ' '; };
  bool wordStart = true;
  int i = 1;
  while (i <= n) {
    const char ch = buffer[i];
    if (ch == '#') return i;
    if (wordStart && isQuote(ch)) {
      int close = i + 1;
      while (close <= n && !isQuote(buffer[close])) ++close;
      if (close <= n) {
        i = close + 1;
        continue;
      }
    }
    wordStart = endsWord(ch);
    ++i;
  }
  return n + 1;
}

}  // namespace

void ReadAnswerLine(Session& s, int& first, int& last, LineRole role) {
  CommandLineBuffer buffer;
  int n = 0;
  const bool wasEnded = s.console.inputEnded;
  const bool read = ReadConsoleLine(s.console, buffer, n);
  if (read && role == LineRole::Command) {
    // A comment reads as blanks, so that a comment line is an empty one.
    for (int i = CommentStart(buffer, n); i <= n; ++i) buffer[i] = ' ';
  }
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
  last = n;
  TrimTrailingBlanks(line, last);
  for (int i = 1; i <= last; ++i) line[i] = NormaliseTypedCharacter(line[i]);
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
  if (lo > hi) return 0;
  const char* from = &line.column[static_cast<std::size_t>(lo)];
  const void* found = std::memchr(from, ch, static_cast<std::size_t>(hi - lo + 1));
  return found == nullptr ? 0 : lo + static_cast<int>(static_cast<const char*>(found) - from);
}

bool MatchKey(const CommandLineBuffer& line, int pos, std::string_view key) {
  if (pos <= 0 || pos + 2 > kLineWidth || key.size() != 3) return false;
  return line[pos] == key[0] && line[pos + 1] == key[1] &&
         line[pos + 2] == key[2];
}

namespace {

std::uint32_t PackedKey(char a, char b, char c) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16;
}

// Every command's three letters as one number, in code order (0 for a
// code without a key), so that a lookup compares one number per command.
struct PackedKeys {
  std::array<std::uint32_t, kLastLookupCode + 1> key{};
  PackedKeys() {
    for (int code = kFirstLookupCode; code <= kLastLookupCode; ++code) {
      const std::string_view k = Command(code).key;
      if (k.size() == 3) key[code] = PackedKey(k[0], k[1], k[2]);
    }
  }
};

}  // namespace

int CommandCodeAt(const CommandLineBuffer& line, int pos) {
  static const PackedKeys kKeys;
  if (pos <= 0 || pos + 2 > kLineWidth) return kNoCommand;
  const std::uint32_t typed = PackedKey(line[pos], line[pos + 1], line[pos + 2]);
  for (int code = kFirstLookupCode; code <= kLastLookupCode; ++code) {
    if (kKeys.key[code] == typed && typed != 0) return code;
  }
  return kNoCommand;
}

}  // namespace quelmar
