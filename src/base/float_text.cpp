#include "base/float_text.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace quelmar {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// value rounded to `digits` significant digits, as an integer of that many
// digits and the power of ten of its first one.
struct Decimal {
  std::uint64_t digits;
  int count;
  int exponent;
};

Decimal Nearest(float value, int count) {
  // "%.*e" rounds the exact binary value to the nearest decimal of that
  // many digits: "d.ddde±x".
  char text[48];
  std::snprintf(text, sizeof text, "%.*e", count - 1, static_cast<double>(std::fabs(value)));
  Decimal d{0, count, 0};
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (IsDigit(*p)) d.digits = d.digits * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  d.exponent = std::atoi(p + 1);
  return d;
}

std::uint64_t PowerOfTen(int n) {
  std::uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The neighbours of d among the decimals of as many digits.
Decimal Above(Decimal d) {
  if (++d.digits == PowerOfTen(d.count)) {
    d.digits = PowerOfTen(d.count - 1);
    ++d.exponent;
  }
  return d;
}

Decimal Below(Decimal d) {
  if (d.digits-- == PowerOfTen(d.count - 1)) {
    d.digits = PowerOfTen(d.count) - 1;
    --d.exponent;
  }
  return d;
}

bool ReadsBackAs(const Decimal& d, float magnitude) {
  char text[48];
  std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(d.digits),
                d.exponent - (d.count - 1));
  return std::strtof(text, nullptr) == magnitude;
}

// The fewest digits that read back as magnitude (finite, positive). Of the
// decimals of one length only the two that enclose it can: the nearest
// one, or where the gap to the next float below is half the gap above (at
// a power of two), the one on the other side.
Decimal Shortest(float magnitude) {
  for (int count = 1;; ++count) {
    const Decimal nearest = Nearest(magnitude, count);
    if (ReadsBackAs(nearest, magnitude)) return nearest;
    for (const Decimal& other : {Above(nearest), Below(nearest)}) {
      if (ReadsBackAs(other, magnitude)) return other;
    }
  }
}

}  // namespace

std::from_chars_result ParseFloat(const char* first, const char* last, float& value) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  int digits = 0;
  bool nonZero = false;
  const auto take = [&] {
    for (; p != last && IsDigit(*p); ++p, ++digits) nonZero = nonZero || *p != '0';
  };
  take();
  if (p != last && *p == '.') {
    ++p;
    take();
  }
  if (digits == 0) return {first, std::errc::invalid_argument};
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* exponent = p + 1;
    if (exponent != last && (*exponent == '+' || *exponent == '-')) ++exponent;
    if (exponent != last && IsDigit(*exponent)) {
      while (exponent != last && IsDigit(*exponent)) ++exponent;
      p = exponent;
    }
  }
  // strtof wants the text ended by a NUL; what it reads of it is exactly
  // what was taken above.
  const std::string text(first, p);
  const float parsed = std::strtof(text.c_str(), nullptr);
  if (std::isinf(parsed) || (parsed == 0.0f && nonZero)) {
    return {p, std::errc::result_out_of_range};
  }
  value = parsed;
  return {p, std::errc()};
}

std::string ShortestFloatText(float value) {
  const std::string sign = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) return sign + "nan";
  if (std::isinf(value)) return sign + "inf";
  if (value == 0.0f) return sign + "0";
  const Decimal d = Shortest(std::fabs(value));
  std::string digits = std::to_string(d.digits);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());
  std::string exponentForm = digits.substr(0, 1);
  if (n > 1) exponentForm += "." + digits.substr(1);
  const int e = d.exponent;
  exponentForm += e < 0 ? "e-" : "e+";
  if (std::abs(e) < 10) exponentForm += '0';
  exponentForm += std::to_string(std::abs(e));
  std::string fixed;
  if (e >= n - 1) {
    // A whole number is written with all of its digits, as printf's "%.0f"
    // writes it, not with the shortest digits and zeros after them.
    char whole[48];
    std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(std::fabs(value)));
    fixed = whole;
  } else if (e >= 0) {
    fixed = digits.substr(0, static_cast<std::size_t>(e + 1)) + "." +
            digits.substr(static_cast<std::size_t>(e + 1));
  } else {
    fixed = "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + digits;
  }
  return sign + (exponentForm.size() < fixed.size() ? exponentForm : fixed);
}

}  // namespace quelmar
