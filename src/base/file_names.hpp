// How a file name typed between quotes becomes the name of a file: the
// characters the console keeps, the blanks squeezed out, and the default
// extension. The session applies these steps to the command line as it
// reads it; the import job applies them to its NAME, so that the file it
// writes is the one RETRIEVE 'NAME' opens.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/command_table.hpp"
#include "base/types.hpp"

namespace quelmar {

// A typed character as the command line holds it: letters upper-cased,
// '"' as '\'', '[' and ']' as '(' and ')', any character the language does
// not use as a blank.
constexpr char NormalisedByRule(char ch) {
  if (IsLowerLetter(ch)) return static_cast<char>(ch - 'a' + 'A');
  if (ch == '"') return '\'';
  if (ch == '[') return '(';
  if (ch == ']') return ')';
  if (!IsAllowedCharacter(ch)) return ' ';
  return ch;
}

// The rule above for every byte, looked up: each typed line passes every
// character through it.
inline constexpr std::array<char, 256> kNormalisedCharacter = [] {
  std::array<char, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    table[static_cast<std::size_t>(byte)] =
        NormalisedByRule(static_cast<char>(static_cast<unsigned char>(byte)));
  }
  return table;
}();

inline char NormaliseTypedCharacter(char ch) {
  return kNormalisedCharacter[static_cast<unsigned char>(ch)];
}

// Adds extension (".MAT", ".WOR") to a name holding no point, as far as
// the 24 characters of a file name allow.
void AddDefaultExtension(FileName& name, std::string_view extension);

// The text of typed as it stands between the quotes of a one-line
// command `RETRIEVE 'typed' A`, before the extension: normalised, commas
// blanked when the line holds no parenthesis, blanks squeezed out. It may
// come out empty, longer than a file name, or holding a quote (which ends
// a quoted name): the caller refuses those.
std::string TypedFileNameText(std::string_view typed);

}  // namespace quelmar
