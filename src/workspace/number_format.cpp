#include "workspace/number_format.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "base/session.hpp"

namespace quelmar {

namespace {

constexpr double kLn10 = 2.302585092994045684;

// Truncation toward zero that cannot overflow: the rounding scale comes
// from the caller, and a nonsensical one must not make the conversion
// undefined.
long long TruncateSaturating(double v) {
  constexpr double kLimit = 9.0e18;
  if (std::isnan(v)) return 0;
  if (v >= kLimit) return static_cast<long long>(kLimit);
  if (v <= -kLimit) return -static_cast<long long>(kLimit);
  return static_cast<long long>(v);
}

// The decimal digits of n >= 0, least significant first; returns their
// count (n = 0 has the one digit 0).
int ReversedDigits(char* digits, long long n) {
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  return count;
}

char* PutReversed(char* at, const char* digits, int from, int count) {
  for (int i = count - 1; i >= from; --i) *at++ = digits[i];
  return at;
}

char* PutBlanks(char* at, int count) {
  for (int i = 0; i < count; ++i) *at++ = ' ';
  return at;
}

// "NaN", "-Inf" or "Inf" ending in column 6 of a field of width columns.
char* PutNonFinite(char* at, Real x, int before, int after) {
  const char* word = std::isnan(x) ? "NaN" : x < 0 ? "-Inf" : "Inf";
  const int length = static_cast<int>(std::strlen(word));
  at = PutBlanks(at, before - length);
  std::memcpy(at, word, static_cast<std::size_t>(length));
  return PutBlanks(at + length, after);
}

// Two decimal digits of n < 100.
void PutPair(char* at, unsigned n) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  std::memcpy(at, kPairs + 2 * n, 2);
}

char Digit(unsigned n) { return static_cast<char>('0' + n); }

// The numbers the fast path of PutNumber leaves: a whole part of zero in
// exponent form, more than five whole digits, or a fraction out of range
// (from a rounding scale no Decimal command sets).
[[gnu::noinline]] char* PutRareNumber(char* at, bool positive, bool exponentForm,
                                      long long ip, long long f, int e, int d) {
  char digits[20];
  const int ipDigits = ReversedDigits(digits, ip);
  int lead = 4;
  if (ip != 0) lead = exponentForm ? 0 : 5 - ipDigits;
  at = PutBlanks(at, lead);
  *at++ = positive ? ' ' : '-';
  at = PutReversed(at, digits, 0, ipDigits);
  *at++ = '.';

  // The fraction's digits padded with zeros to d places; its trailing
  // zeros are left to the fill below.
  int trail = d;
  if (f < 0) {  // only from a negative rounding scale
    for (int i = 1; i < d; ++i) *at++ = '0';
    trail = 0;
    while (f % 10 == 0) {
      f /= 10;
      ++trail;
    }
    *at++ = '-';
    at = PutReversed(at, digits, 0, ReversedDigits(digits, -f));
  } else if (f != 0) {
    const int fDigits = ReversedDigits(digits, f);
    for (int i = fDigits; i < d; ++i) *at++ = '0';
    trail = 0;
    while (digits[trail] == '0') ++trail;
    at = PutReversed(at, digits, trail, fDigits);
  }

  if (!exponentForm) return PutBlanks(at, trail);
  for (int i = 0; i < trail; ++i) *at++ = '0';
  *at++ = 'E';
  *at++ = e < 0 ? '-' : '+';
  const int eDigits = ReversedDigits(digits, std::abs(e));
  if (eDigits < 2) *at++ = '0';
  return PutReversed(at, digits, 0, eDigits);
}

}  // namespace

Real SingleLog10(Real a) {
  const Real invLn10 = 1.0f / std::log(10.0f);
  return std::log(a) * invLn10;
}

char* PutSevenDigitScientific(char* at, Real x) {
  constexpr int kWidth = 16;
  if (!std::isfinite(x)) return PutNonFinite(at, x, kWidth, 0);
  if (x == 0) {  // negative zero too
    std::memcpy(at, " 0.000000000E+00", kWidth);
    return at + kWidth;
  }

  // printf converts the exact binary value; 120 digits after the point
  // hold every float's expansion completely, so the eighth digit decides
  // a true half-up rounding.
  char expansion[160];
  std::snprintf(expansion, sizeof expansion, "%.120e",
                std::fabs(static_cast<double>(x)));
  int digit[8];
  digit[0] = expansion[0] - '0';
  for (int i = 1; i < 8; ++i) digit[i] = expansion[1 + i] - '0';
  int exponent = std::atoi(std::strchr(expansion, 'e') + 1);

  if (digit[7] >= 5) {
    int i = 6;
    while (i >= 0 && digit[i] == 9) digit[i--] = 0;
    if (i >= 0) {
      ++digit[i];
    } else {  // 9.9999995 and up becomes 1.000000 of the next decade
      digit[0] = 1;
      ++exponent;
    }
  }

  *at++ = x < 0 ? '-' : ' ';
  *at++ = static_cast<char>('0' + digit[0]);
  *at++ = '.';
  for (int i = 1; i < 7; ++i) *at++ = static_cast<char>('0' + digit[i]);
  std::memcpy(at, "000E", 4);
  at += 4;
  *at++ = exponent < 0 ? '-' : '+';
  char digits[20];
  const int count = ReversedDigits(digits, std::abs(exponent));
  if (count < 2) *at++ = '0';
  return PutReversed(at, digits, 0, count);
}

std::string FormatSevenDigitScientific(Real x) {
  char text[kLongestNumber];
  return std::string(text, PutSevenDigitScientific(text, x));
}

char* PutNumber(char* at, Real x, Int16 decimalPlaces, Real roundingScale) {
  int d = decimalPlaces;
  if (d < 0) {
    d = 0;
    roundingScale = 1.0f;
  }
  if (d > 4) return PutSevenDigitScientific(at, x);

  if (!std::isfinite(x)) return PutNonFinite(at, x, 6, d + 1);

  if (static_cast<double>(x) + 1.0 == 1.0) {
    std::memcpy(at, "     0.", 7);
    return PutBlanks(at + 7, d);
  }

  const bool positive = x > 0;
  Real a = std::fabs(x);
  const double wide = a;
  const bool exponentForm = wide < 0.1 || wide > 9999.0;
  int e = 0;
  if (exponentForm) {
    // Finite and above 1e-16 here, so the logarithm lies within +-39.
    e = static_cast<int>(SingleLog10(a));
    if (e <= 0) e = e - 1;
    a = static_cast<Real>(static_cast<double>(a) *
                          std::exp(-static_cast<double>(e) * kLn10));
  }

  long long ip = static_cast<long long>(a);  // a <= 9999 or about 1..10
  long long f = TruncateSaturating(
      (a - static_cast<Real>(ip)) * roundingScale + 0.5f);
  const long long lim = TruncateSaturating(roundingScale + 0.5f);
  if (f == lim) {
    f = 0;
    ip = ip + 1;
  }
  if (exponentForm && ip == 10) {
    ip = 1;
    e = e + 1;
  }

  // Nearly every number: a whole part of at most five digits (one nonzero
  // digit in exponent form) and a fraction below 10^d, written into a field
  // of blanks at fixed columns, two digits at a time.
  static constexpr unsigned kPowerOf10[] = {1, 10, 100, 1000, 10000};
  if (f < 0 || f >= kPowerOf10[d] ||
      (exponentForm ? ip < 1 || ip > 9 : ip >= 100000)) {
    return PutRareNumber(at, positive, exponentForm, ip, f, e, d);
  }
  std::memcpy(at, "                ", 16);
  const int point = exponentForm ? 2 : 6;
  auto whole = static_cast<unsigned>(ip);
  int column = point - 1;  // the next whole digit, right to left
  while (whole >= 10) {
    PutPair(at + column - 1, whole % 100);
    whole /= 100;
    column -= 2;
  }
  if (whole != 0 || column == point - 1) at[column--] = Digit(whole);
  // In fixed form the blanks before the number fill the columns the sign
  // does not take; in exponent form it stands in the first one.
  at[column] = positive ? ' ' : '-';
  at[point] = '.';
  auto fraction = static_cast<unsigned>(f);
  int place = d;
  for (; place >= 2; place -= 2) {
    PutPair(at + point + place - 1, fraction % 100);
    fraction /= 100;
  }
  if (place == 1) at[point + 1] = Digit(fraction);
  char* end = at + point + 1 + d;
  if (!exponentForm) {
    // Trailing zeros of the fraction are shown as blanks.
    for (char* last = end - 1; last > at + point && *last == '0'; --last) *last = ' ';
    return end;
  }
  end[0] = 'E';
  end[1] = e < 0 ? '-' : '+';
  PutPair(end + 2, static_cast<unsigned>(e < 0 ? -e : e));  // |e| <= 39
  return end + 4;
}

std::string FormatNumber(Real x, Int16 decimalPlaces, Real roundingScale) {
  char text[kLongestNumber];
  return std::string(text, PutNumber(text, x, decimalPlaces, roundingScale));
}

void WriteNumber(Session& s, Real x) {
  char text[kLongestNumber];
  const char* end =
      PutNumber(text, x, s.settings.decimalPlaces, s.settings.roundingScale);
  s.out().write(text, end - text);
}

ScreenLine::ScreenLine(Session& s)
    : out_(s.out()),
      decimalPlaces_(s.settings.decimalPlaces),
      roundingScale_(s.settings.roundingScale) {}

ScreenLine::~ScreenLine() { Flush(); }

void ScreenLine::Text(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(kCapacity - used_)) {
    Flush();
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    return;
  }
  std::memcpy(buffer_ + used_, text.data(), text.size());
  used_ += static_cast<int>(text.size());
}

void ScreenLine::Blanks(int count) {
  while (count > 0) {
    Room(1);
    const int n = std::min(count, kCapacity - used_);
    std::memset(buffer_ + used_, ' ', static_cast<std::size_t>(n));
    used_ += n;
    count -= n;
  }
}

void ScreenLine::Flush() {
  if (used_ > 0) out_.write(buffer_, used_);
  used_ = 0;
}

}  // namespace quelmar
