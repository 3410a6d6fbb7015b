/*
 * Gathers the typed digits into one whole number and applies the decimal exponent once at the end.
 * A fraction is split at its first slash, and both halves pass through the same parser before the
 * division. The parser knows nothing of the session; the public readers turn its refusal into the
 * error flag, which they set but never clear.
 */
#include "workspace/number_reading.hpp"

#include <algorithm>
#include <cmath>

#include "base/characters.hpp"
#include "base/session.hpp"
#include "workspace/number_format.hpp"

namespace quelmar {

namespace {


// The character at a column, or a terminator past column 80, so that
// reading stops at the end of the field.
char At(const TextField& text, int column) {
  return column <= kLineWidth ? text[column] : '\0';
}

// ReadDecimal without the session: true and result set, or false and
// result untouched.
bool ParseDecimal(const TextField& text, Real& result) {
  // Double precision: 10 is far below the spacing of doubles near 1e37,
  // so the limit is 1e37 itself.
  constexpr double kDigitLimit = 1e37 - 10.0;

  int column = 1;
  bool negative = false;
  if (At(text, column) == '-') {
    negative = true;
    ++column;
  } else if (At(text, column) == '+') {
    ++column;
  }

  Real v = 0.0f;
  int e = 0;
  for (; IsDigit(At(text, column)); ++column) {
    // Tested before multiplying: a v below 1e37 grows to about 1e38 at most, which single
    // precision still holds.
    if (static_cast<double>(v) >= kDigitLimit) return false;
    v = v * 10.0f + static_cast<Real>(At(text, column) - '0');
  }
  if (At(text, column) == '.') {
    ++column;
    for (; IsDigit(At(text, column)); ++column) {
      if (static_cast<double>(v) >= kDigitLimit) return false;
      v = v * 10.0f + static_cast<Real>(At(text, column) - '0');
      // "12.34E1" gathers v = 1234 and e = -2; the exponent makes e = -1, so the result is 1234 /
      // 10.
      e = e - 1;
    }
  }
  if (At(text, column) == 'E') {
    ++column;
    bool exponentNegative = false;
    if (At(text, column) == '-') {
      exponentNegative = true;
      ++column;
    } else if (At(text, column) == '+') {
      ++column;
    }
    int exponent = 0;
    for (; IsDigit(At(text, column)); ++column) {
      if (exponent >= 3266) return false;
      exponent = exponent * 10 + (At(text, column) - '0');
    }
    e = exponentNegative ? e - exponent : e + exponent;
  }

  // Keeps the power within PowerOfTen's range, whose clamp would otherwise silently change the
  // value. Zero is not exempt: "0E38" is refused.
  if (std::abs(e) >= 38) return false;
  if (v != 0.0f) {
    // 5E37 gives about 0.7 + 37 and is refused; 3E37 gives about 37.48 and passes.
    const Real l = SingleLog10(v);
    if (l + static_cast<Real>(e) > 37.5f || l > 37.5f) return false;
  }

  if (negative) v = -v;
  if (e < 0) {
    result = v / PowerOfTen(static_cast<Int16>(-e));
  } else if (e > 0) {
    result = v * PowerOfTen(static_cast<Int16>(e));
  } else {
    result = v;
  }
  return true;
}

}  // namespace

Real PowerOfTen(Int16 n) {
  static constexpr double kFactor[] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32};
  // 37 needs six bits, one per factor. For n = 13, binary 1101, the product is 10 * 1e4 * 1e8.
  int bits = std::clamp<int>(n, 0, 37);
  Real p = 1.0f;
  for (int k = 0; bits != 0; ++k, bits >>= 1) {
    if (bits & 1) p = static_cast<Real>(static_cast<double>(p) * kFactor[k]);
  }
  return p;
}

void ReadDecimal(Session& s, const TextField& text, Real& result) {
  if (!ParseDecimal(text, result)) s.command.errorFlag = true;
}

void ReadNumber(Session& s, TextField& text, Real& result) {
  int slash = 0;
  for (int c = 1; c <= kLineWidth && slash == 0; ++c) {
    if (text[c] == '/') slash = c;
  }
  if (slash == 0) {
    ReadDecimal(s, text, result);
    return;
  }

  int last = kLineWidth;
  while (last > 0 && text[last] == ' ') --last;
  if (last == slash) {
    s.command.errorFlag = true;
    return;
  }

  TextField denominatorText;
  // Copied before the blanking below erases it. A blank after the slash reads as 0, so "1/ 2" is
  // refused.
  for (int c = slash + 1; c <= last; ++c) denominatorText[c - slash] = text[c];
  Real denominator = 0.0f;
  const bool denominatorRead = ParseDecimal(denominatorText, denominator);

  for (int c = slash; c <= last; ++c) text[c] = ' ';
  Real numerator = 0.0f;
  const bool numeratorRead = ParseDecimal(text, numerator);

  // Dividing by 1e38 in double precision tests the quotient's size without overflow.
  if (!denominatorRead || !numeratorRead || denominator == 0.0f ||
      std::fabs(static_cast<double>(numerator)) / 1e38 >
          std::fabs(static_cast<double>(denominator))) {
    s.command.errorFlag = true;
    return;
  }
  result = numerator / denominator;
}

}  // namespace quelmar
