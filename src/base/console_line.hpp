// Reading one console line: into a line buffer as typed, or normalised
// into the command line with the cancel and quit words recognised.
#pragma once

#include <string_view>

#include "base/session.hpp"

namespace quelmar {

// Reads one console line into buffer[1..80]; returns false when the input
// had ended before anything was read. Characters beyond column 80 are lost.
bool ReadConsoleLine(Console& console, CommandLineBuffer& buffer, int& n);

// What the line read answers. At the command prompt a "#" outside a quoted
// name starts a comment, which runs to the end of the line and reads as
// blanks, so a comment line reads as an empty line; answers to the other
// prompts are read as typed.
enum class LineRole { Answer, Command };

// Reads and normalises one line into the command line; a cancel word turns
// the command into Cancel, a quit word into Quit. At the end of the input
// the line is empty and the command becomes Cancel.
void ReadAnswerLine(Session& s, int& first, int& last,
                    LineRole role = LineRole::Answer);

// The first column i, lo <= i <= hi, holding ch; 0 when there is none.
// Inline: the ranges searched are mostly a few columns of one word.
inline int FindChar(const CommandLineBuffer& line, int lo, int hi, char ch) {
  if (lo < 1) lo = 1;
  if (hi > kLineWidth + 1) hi = kLineWidth + 1;
  for (int i = lo; i <= hi; ++i) {
    if (line[i] == ch) return i;
  }
  return 0;
}

// Columns pos..pos+2 hold the three characters of key.
inline bool MatchKey(const CommandLineBuffer& line, int pos, std::string_view key) {
  if (pos <= 0 || pos + 2 > kLineWidth || key.size() != 3) return false;
  return line[pos] == key[0] && line[pos + 1] == key[1] &&
         line[pos + 2] == key[2];
}

// The first code, trying kFirstLookupCode..kLastLookupCode in ascending
// order, whose key stands in columns pos..pos+2; kNoCommand when none does.
int CommandCodeAt(const CommandLineBuffer& line, int pos);

}  // namespace quelmar
