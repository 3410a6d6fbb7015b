#include "base/console_line.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>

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

// The get area of a stream buffer, read in place. Its pointers are
// protected; a derived class may name them, and the pointers to members so
// formed apply to any stream buffer.
struct GetArea : std::streambuf {
  static constexpr char* (std::streambuf::*kNext)() const = &GetArea::gptr;
  static constexpr char* (std::streambuf::*kEnd)() const = &GetArea::egptr;
  static constexpr void (std::streambuf::*kBump)(int) = &GetArea::gbump;
};

// Appends what the get area holds before the next newline to buffer (as
// far as column 80; the rest is lost as typed) and consumes it with the
// newline. True when the newline was there; false when the area ran out
// first, with everything in it consumed.
bool TakeBuffered(std::streambuf& from, CommandLineBuffer& buffer, int& n) {
  const char* next = (from.*GetArea::kNext)();
  const char* end = (from.*GetArea::kEnd)();
  if (next == nullptr || next >= end) return false;
  constexpr std::ptrdiff_t kLargest = 1 << 30;  // gbump takes an int
  const std::ptrdiff_t held = std::min(end - next, kLargest);
  const void* found = std::memchr(next, '\n', static_cast<std::size_t>(held));
  const std::ptrdiff_t length =
      found == nullptr ? held : static_cast<const char*>(found) - next;
  const std::ptrdiff_t kept = std::min<std::ptrdiff_t>(length, kLineWidth - n);
  if (kept > 0) {
    std::memcpy(&buffer.column[static_cast<std::size_t>(n + 1)], next,
                static_cast<std::size_t>(kept));
    n += static_cast<int>(kept);
  }
  (from.*GetArea::kBump)(static_cast<int>(found == nullptr ? length : length + 1));
  return found != nullptr;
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
    // What the buffer already holds is taken up to the newline at once;
    // sbumpc only when it has to be refilled.
    if (TakeBuffered(*from, buffer, n)) {
      ch = '\n';
      break;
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
  // Read in place: the line is all blanks but for what is read.
  CommandLineBuffer& line = s.command.line;
  line.Clear();
  int n = 0;
  const bool wasEnded = s.console.inputEnded;
  const bool read = ReadConsoleLine(s.console, line, n);
  if (read && role == LineRole::Command && n > 0 &&
      std::memchr(&line.column[1], '#', static_cast<std::size_t>(n)) != nullptr) {
    // A comment reads as blanks, so that a comment line is an empty one.
    for (int i = CommentStart(line, n); i <= n; ++i) line[i] = ' ';
  }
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

namespace {

std::uint32_t PackedKey(char a, char b, char c) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16;
}

// Every command's three letters as one number, hashed into a table of
// twice as many slots as there are commands (0 for an empty slot), so that
// a lookup compares about one number. Keys are distinct, so the code found
// is the one an ascending search would find first.
constexpr int kKeySlots = 128;

constexpr int KeySlot(std::uint32_t key) {
  return static_cast<int>((key * 0x9E3779B1u) >> 25);
}

struct KeyTable {
  std::array<std::uint32_t, kKeySlots> key{};
  std::array<std::uint8_t, kKeySlots> code{};
  KeyTable() {
    for (int c = kFirstLookupCode; c <= kLastLookupCode; ++c) {
      const std::string_view k = Command(c).key;
      if (k.size() != 3) continue;
      const std::uint32_t packed = PackedKey(k[0], k[1], k[2]);
      int slot = KeySlot(packed);
      while (key[slot] != 0 && key[slot] != packed) slot = (slot + 1) % kKeySlots;
      if (key[slot] == packed) continue;  // an earlier code keeps its key
      key[slot] = packed;
      code[slot] = static_cast<std::uint8_t>(c);
    }
  }
};

}  // namespace

int CommandCodeAt(const CommandLineBuffer& line, int pos) {
  static const KeyTable kKeys;
  if (pos <= 0 || pos + 2 > kLineWidth) return kNoCommand;
  const std::uint32_t typed = PackedKey(line[pos], line[pos + 1], line[pos + 2]);
  if (typed == 0) return kNoCommand;
  for (int slot = KeySlot(typed); kKeys.key[slot] != 0; slot = (slot + 1) % kKeySlots) {
    if (kKeys.key[slot] == typed) return kKeys.code[slot];
  }
  return kNoCommand;
}

}  // namespace quelmar
