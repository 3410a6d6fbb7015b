// STRFRAC: reading real numbers typed by the user, as plain decimals,
// with an exponent, or as fractions a/b.
#pragma once

#include <array>
#include <string_view>

#include "base/types.hpp"

namespace quelmar {

struct Session;

// An 80-column text field, blank-padded, addressed by columns 1..80
// (index 0 is never used) like the command line it is cut from.
struct TextField {
  std::array<char, kLineWidth + 1> column;

  TextField() { column.fill(' '); }
  // text from column 1 on; characters beyond column 80 are dropped.
  explicit TextField(std::string_view text) {
    column.fill(' ');
    for (std::size_t i = 0; i < text.size() && i < kLineWidth; ++i) {
      column[i + 1] = text[i];
    }
  }
  char& operator[](int i) { return column[i]; }
  char operator[](int i) const { return column[i]; }
};

// Reads a decimal number or a fraction a/b from text. On success sets
// result and leaves the ErrorFlag alone; on failure sets s.command.errorFlag and
// leaves result unchanged. A fraction blanks text from the slash to its
// last non-blank column. Text that is no number reads as 0: reading stops
// at the first character that does not fit, and leading blanks are not
// skipped. The caller reports "Invalid real number.".
void ReadNumber(Session& s, TextField& text, Real& result);

// Reads [sign] digits [. digits] [E [sign] digits] from column 1, with the
// same failure convention. Refused: more digits than fit below 1e37, an
// exponent of 3266 or more before its last digit, a decimal exponent
// (fraction digits included) of magnitude 38 or more, and a value whose
// base-10 logarithm exceeds 37.5.
void ReadDecimal(Session& s, const TextField& text, Real& result);

// 10^n in single precision, built from the binary digits of n by products
// with 10, 100, 1e4, 1e8, 1e16 and 1e32, each rounded to single precision.
// n is meant to be 0..37; values outside are clamped to that range so the
// result stays finite.
Real PowerOfTen(Int16 n);

}  // namespace quelmar
