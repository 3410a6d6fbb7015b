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

int DigitCount(long long n) {
  int count = 1;
  while (n >= 10) {
    n /= 10;
    ++count;
  }
  return count;
}

// Writes n in decimal, as std::to_string does, and returns the end.
char* PutDecimal(char* at, long long n) {
  if (n < 0) {
    *at++ = '-';
    n = -n;  // |n| <= 9e18 here
  }
  char reversed[20];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) *at++ = reversed[--count];
  return at;
}

std::string NonFiniteWord(Real x) {
  if (std::isnan(x)) return "NaN";
  return x < 0 ? "-Inf" : "Inf";
}

}  // namespace

Real SingleLog10(Real a) {
  const Real invLn10 = 1.0f / std::log(10.0f);
  return std::log(a) * invLn10;
}

std::string FormatSevenDigitScientific(Real x) {
  constexpr int kWidth = 16;
  if (!std::isfinite(x)) {
    const std::string word = NonFiniteWord(x);
    return std::string(kWidth - word.size(), ' ') + word;
  }
  if (x == 0) return " 0.000000000E+00";  // negative zero too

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

  std::string text;
  text += x < 0 ? '-' : ' ';
  text += static_cast<char>('0' + digit[0]);
  text += '.';
  for (int i = 1; i < 7; ++i) text += static_cast<char>('0' + digit[i]);
  text += "000E";
  text += exponent < 0 ? '-' : '+';
  const std::string magnitude = std::to_string(std::abs(exponent));
  if (magnitude.size() < 2) text += '0';
  text += magnitude;
  return text;
}

std::string FormatNumber(Real x, Int16 decimalPlaces, Real roundingScale) {
  int d = decimalPlaces;
  if (d < 0) {
    d = 0;
    roundingScale = 1.0f;
  }
  if (d > 4) return FormatSevenDigitScientific(x);

  if (!std::isfinite(x)) {
    const std::string word = NonFiniteWord(x);
    return std::string(6 - word.size(), ' ') + word +
           std::string(d + 1, ' ');
  }

  if (static_cast<double>(x) + 1.0 == 1.0) {
    return "     0." + std::string(d, ' ');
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

  int lead = 4;
  if (ip != 0) lead = exponentForm ? 0 : 5 - DigitCount(ip);

  // Built in place: a display writes thousands of these.
  char text[96];
  char* at = text;
  at = std::fill_n(at, lead, ' ');
  *at++ = positive ? ' ' : '-';
  at = PutDecimal(at, ip);
  *at++ = '.';

  int trail = d;
  if (f != 0) {
    for (int i = DigitCount(f); i < d; ++i) *at++ = '0';
    trail = 0;
    while (f % 10 == 0) {
      f /= 10;
      ++trail;
    }
    at = PutDecimal(at, f);
  }

  if (!exponentForm) {
    at = std::fill_n(at, trail, ' ');
  } else {
    at = std::fill_n(at, trail, '0');
    *at++ = 'E';
    *at++ = e < 0 ? '-' : '+';
    if (std::abs(e) < 10) *at++ = '0';
    at = PutDecimal(at, std::abs(e));
  }
  return std::string(text, at);
}

void WriteNumber(Session& s, Real x) {
  s.out() << FormatNumber(x, s.settings.decimalPlaces,
                          s.settings.roundingScale);
}

}  // namespace quelmar
