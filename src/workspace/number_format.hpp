// The number writer: one real in a field of constant width, so that every
// table of numbers the system prints lines up in columns.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace quelmar {

struct Session;

// The exact text WriteNumber writes for x with decimalPlaces d and the
// matching roundingScale (10^d):
// - d <= 4: d + 7 characters. Fixed form "   123.46" (the point in column
//   7, trailing zeros of the fraction as blanks) for 0.1 <= |x| <= 9999,
//   exponent form " 5.00E-02" otherwise; magnitudes below about 1e-16
//   (and both zeros) are written as "     0." and d blanks.
// - d > 4: the 16 characters of FormatSevenDigitScientific; roundingScale
//   is not used.
// A negative d cannot be set by the Decimal command; it is treated as 0.
// Non-finite x is written as "Inf", "-Inf" or "NaN" in the same width: in
// fixed layout the word ends in column 6 and the rest is blank, e.g.
// "   Inf   " and "  -Inf   " for d = 2.
std::string FormatNumber(Real x, Int16 decimalPlaces, Real roundingScale);

// The most characters PutNumber and PutSevenDigitScientific write.
inline constexpr int kLongestNumber = 48;

// FormatNumber's text written at `at`, which has room for kLongestNumber
// characters; returns the end. No string is made: displays write
// thousands of these.
char* PutNumber(char* at, Real x, Int16 decimalPlaces, Real roundingScale);

// Writes FormatNumber(x) with the session's settings to the console, no
// line end.
void WriteNumber(Session& s, Real x);

// The 16-character real of the data files and of WriteNumber above four
// decimal places: a sign character (blank for zero, negative zero and
// positive values, "-" for negative ones), one digit, ".", nine digits,
// "E", the exponent sign and at least two exponent digits. The mantissa is
// the value rounded half up, on its exact decimal expansion, to 7
// significant digits; the last three fraction digits are always "0".
// Zero is " 0.000000000E+00". Non-finite values are "Inf", "-Inf" or "NaN"
// right-aligned in 16 characters: no reader takes them for a number.
std::string FormatSevenDigitScientific(Real x);

// FormatSevenDigitScientific's text written at `at` (room for
// kLongestNumber characters); returns the end.
char* PutSevenDigitScientific(char* at, Real x);

// One line of a display gathered and written to the console with one
// call: numbers as WriteNumber writes them with the session's settings at
// construction, and text between them. A line longer than the buffer is
// written in parts; what is left is written by EndLine, Flush or the end
// of the object. Nothing else may write to the console while a line is
// gathered.
class ScreenLine {
 public:
  explicit ScreenLine(Session& s);
  ScreenLine(const ScreenLine&) = delete;
  ScreenLine& operator=(const ScreenLine&) = delete;
  ~ScreenLine();

  void Number(Real x) {
    Room(kLongestNumber);
    used_ = static_cast<int>(
        PutNumber(buffer_ + used_, x, decimalPlaces_, roundingScale_) -
        buffer_);
  }
  void Char(char c) {
    Room(1);
    buffer_[used_++] = c;
  }
  void Text(std::string_view text);
  void Blanks(int count);
  // A line end, and the line written.
  void EndLine() {
    Char('\n');
    Flush();
  }
  void Flush();

 private:
  static constexpr int kCapacity = 1024;
  void Room(int n) {
    if (kCapacity - used_ < n) Flush();
  }

  std::ostream& out_;
  Int16 decimalPlaces_;
  Real roundingScale_;
  int used_ = 0;
  char buffer_[kCapacity];
};

// The base-10 logarithm of a > 0 as both number conversions compute it:
// ln a times 1 / ln 10, every step in single precision.
Real SingleLog10(Real a);

}  // namespace quelmar
