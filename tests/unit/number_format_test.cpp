#include "workspace/number_format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/bit_cast.hpp"
#include "support/typed_session.hpp"

namespace quelmar {
namespace {

// The rounding scale as the Decimal command computes it.
Real ScaleFor(int d) {
  return static_cast<Real>(std::exp(std::log(10.0L) * d));
}

struct FormatCase {
  Real x;
  int d;
  const char* text;
};

TEST(FormatNumber, WritesTheListedFields) {
  const FormatCase cases[] = {
      {0.0f, 2, "     0.  "},
      {-0.0f, 2, "     0.  "},
      {1e-20f, 2, "     0.  "},
      {3.0f, 2, "     3.  "},
      {2.5f, 2, "     2.5 "},
      {-2.5f, 2, "    -2.5 "},
      {3.14159f, 2, "     3.14"},
      {0.1f, 2, "     0.1 "},
      {0.999999f, 2, "     1.  "},
      {99.996f, 2, "   100.  "},
      {9999.0f, 2, "  9999.  "},
      {123.456f, 2, "   123.46"},
      {0.05f, 2, " 5.00E-02"},
      {0.01f, 2, " 1.00E-02"},
      {-0.000123f, 2, "-1.23E-04"},
      {1.5e4f, 2, " 1.50E+04"},
      {9999.5f, 2, " 1.00E+04"},
      {1e30f, 2, " 1.00E+30"},
      {2.5f, 0, "     3."},
      {0.05f, 0, " 5.E-02"},
      {0.3f, 0, "     0."},
      {123.456f, 4, "   123.456 "},
      {0.05f, 4, " 5.0000E-02"},
      {-0.0f, 4, "     0.    "},
      {1.5f, 5, " 1.500000000E+00"},
      {0.000123456789f, 5, " 1.234568000E-04"},
      {-0.0f, 5, " 0.000000000E+00"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatNumber(c.x, static_cast<Int16>(c.d), ScaleFor(c.d)),
              c.text)
        << "x = " << c.x << ", d = " << c.d;
  }
}

// Above four places the rounding scale is unused and may be anything,
// even the infinity that 10^9999 becomes.
TEST(FormatNumber, LargeDecimalPlacesIgnoreTheScale) {
  const Real inf = std::numeric_limits<Real>::infinity();
  EXPECT_EQ(FormatNumber(1.5f, 9999, inf), " 1.500000000E+00");
  EXPECT_EQ(FormatNumber(-1e-20f, 39, inf), "-1.000000000E-20");
}

TEST(FormatNumber, NonFiniteValuesKeepTheWidth) {
  const Real inf = std::numeric_limits<Real>::infinity();
  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  EXPECT_EQ(FormatNumber(inf, 2, 100.0f), "   Inf   ");
  EXPECT_EQ(FormatNumber(-inf, 2, 100.0f), "  -Inf   ");
  EXPECT_EQ(FormatNumber(nan, 0, 1.0f), "   NaN ");
  EXPECT_EQ(FormatNumber(-inf, 7, inf), "            -Inf");
}

// Every finite value, in particular those next to a power of ten where
// the single-precision logarithm may pick the neighbouring exponent, gives
// d + 7 characters, a point in column 7 in fixed form, a mantissa of
// 1..9 in exponent form, and text that reads back as the value rounded to
// d places.
TEST(FormatNumber, LayoutHoldsForAllMagnitudes) {
  std::vector<Real> values;
  for (int k = -17; k <= 38; ++k) {
    const Real p = static_cast<Real>(std::pow(10.0, k));
    Real below = p, above = p;
    for (int i = 0; i < 40; ++i) {
      values.push_back(below);
      values.push_back(above);
      below = std::nextafter(below, 0.0f);
      above = std::nextafter(above, std::numeric_limits<Real>::infinity());
    }
  }
  for (std::uint32_t bits = 0x00800000u; bits < 0x7f800000u; bits += 7919u * 13u) {
    values.push_back(quelmar::BitCast<Real>(bits));
  }
  values.push_back(std::numeric_limits<Real>::max());

  for (int d = 0; d <= 4; ++d) {
    const Real scale = ScaleFor(d);
    for (Real magnitude : values) {
      if (!std::isfinite(magnitude)) continue;
      for (Real x : {magnitude, -magnitude}) {
        const std::string text = FormatNumber(x, static_cast<Int16>(d), scale);
        ASSERT_EQ(text.size(), static_cast<std::size_t>(d + 7))
            << "x = " << x << ", d = " << d << ": [" << text << "]";
        const double read = std::strtod(text.c_str(), nullptr);
        const double wide = x;
        if (text.find('E') == std::string::npos) {
          ASSERT_EQ(text[6], '.') << "[" << text << "]";
          if (wide + 1.0 == 1.0) continue;
          ASSERT_LE(std::fabs(read - wide),
                    0.5 * std::pow(10.0, -d) + 4e-7 * std::fabs(wide))
              << "x = " << x << ", d = " << d << ": [" << text << "]";
        } else {
          ASSERT_TRUE(text[1] >= '1' && text[1] <= '9' && text[2] == '.')
              << "[" << text << "]";
          ASSERT_LE(std::fabs(read - wide) / std::fabs(wide),
                    0.5 * std::pow(10.0, -d) + 1e-6)
              << "x = " << x << ", d = " << d << ": [" << text << "]";
        }
      }
    }
  }
}

TEST(FormatSevenDigitScientific, WritesTheRealItem) {
  const struct {
    Real x;
    const char* text;
  } cases[] = {
      {0.0f, " 0.000000000E+00"},
      {-0.0f, " 0.000000000E+00"},
      {1.5f, " 1.500000000E+00"},
      {-0.25f, "-2.500000000E-01"},
      {1.0f / 3.0f, " 3.333333000E-01"},
      // Exactly halfway on the decimal expansion: rounded up.
      {1234.5625f, " 1.234563000E+03"},
      // Rounding up carries into the next decade.
      {9.999999682655225e-23f, " 1.000000000E-22"},
      {std::numeric_limits<Real>::max(), " 3.402823000E+38"},
      {-std::numeric_limits<Real>::denorm_min(), "-1.401298000E-45"},
      {std::numeric_limits<Real>::infinity(), "             Inf"},
      {std::numeric_limits<Real>::quiet_NaN(), "             NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSevenDigitScientific(c.x), c.text) << "x = " << c.x;
  }
}

// The number writer as it was first written, one std::string and one
// std::to_string at a time: the definition the buffer writer must match
// character for character, for every value, place count and scale.
namespace definition {

long long TruncateSaturating(double v) {
  constexpr double kLimit = 9.0e18;
  if (std::isnan(v)) return 0;
  if (v >= kLimit) return static_cast<long long>(kLimit);
  if (v <= -kLimit) return -static_cast<long long>(kLimit);
  return static_cast<long long>(v);
}

std::string Word(Real x) {
  if (std::isnan(x)) return "NaN";
  return x < 0 ? "-Inf" : "Inf";
}

std::string Scientific(Real x) {
  if (!std::isfinite(x)) return std::string(16 - Word(x).size(), ' ') + Word(x);
  if (x == 0) return " 0.000000000E+00";
  char expansion[160];
  std::snprintf(expansion, sizeof expansion, "%.120e", std::fabs(static_cast<double>(x)));
  int digit[8];
  digit[0] = expansion[0] - '0';
  for (int i = 1; i < 8; ++i) digit[i] = expansion[1 + i] - '0';
  int exponent = std::atoi(std::strchr(expansion, 'e') + 1);
  if (digit[7] >= 5) {
    int i = 6;
    while (i >= 0 && digit[i] == 9) digit[i--] = 0;
    if (i >= 0) {
      ++digit[i];
    } else {
      digit[0] = 1;
      ++exponent;
    }
  }
  std::string text(1, x < 0 ? '-' : ' ');
  text += std::to_string(digit[0]) + ".";
  for (int i = 1; i < 7; ++i) text += std::to_string(digit[i]);
  text += std::string("000E") + (exponent < 0 ? '-' : '+');
  const std::string magnitude = std::to_string(std::abs(exponent));
  return text + (magnitude.size() < 2 ? "0" : "") + magnitude;
}

std::string Number(Real x, int d, Real scale) {
  if (d < 0) {
    d = 0;
    scale = 1.0f;
  }
  if (d > 4) return Scientific(x);
  if (!std::isfinite(x)) {
    return std::string(6 - Word(x).size(), ' ') + Word(x) + std::string(d + 1, ' ');
  }
  if (static_cast<double>(x) + 1.0 == 1.0) return "     0." + std::string(d, ' ');
  const bool positive = x > 0;
  Real a = std::fabs(x);
  const double wide = a;
  const bool exponentForm = wide < 0.1 || wide > 9999.0;
  int e = 0;
  if (exponentForm) {
    e = static_cast<int>(SingleLog10(a));
    if (e <= 0) e = e - 1;
    a = static_cast<Real>(static_cast<double>(a) *
                          std::exp(-static_cast<double>(e) * 2.302585092994045684));
  }
  long long ip = static_cast<long long>(a);
  long long f = TruncateSaturating((a - static_cast<Real>(ip)) * scale + 0.5f);
  if (f == TruncateSaturating(scale + 0.5f)) {
    f = 0;
    ip = ip + 1;
  }
  if (exponentForm && ip == 10) {
    ip = 1;
    e = e + 1;
  }
  const std::string whole = std::to_string(ip);
  int lead = 4;
  if (ip != 0) lead = exponentForm ? 0 : 5 - static_cast<int>(whole.size());
  std::string text(static_cast<std::size_t>(std::max(lead, 0)), ' ');
  text += (positive ? " " : "-") + whole + ".";
  int trail = d;
  if (f != 0) {
    const int digits = f < 0 ? 1 : static_cast<int>(std::to_string(f).size());
    for (int i = digits; i < d; ++i) text += '0';
    trail = 0;
    while (f % 10 == 0) {
      f /= 10;
      ++trail;
    }
    text += std::to_string(f);
  }
  if (!exponentForm) return text + std::string(static_cast<std::size_t>(trail), ' ');
  text += std::string(static_cast<std::size_t>(trail), '0') + "E" + (e < 0 ? "-" : "+");
  if (std::abs(e) < 10) text += '0';
  return text + std::to_string(std::abs(e));
}

}  // namespace definition

// Every path of the writer against the definition: random bit patterns
// (all exponents, subnormals, non-finite values), values next to the
// rounding and form boundaries, at every place count from -1 to 6 with its
// own scale and with scales no Decimal command sets.
TEST(FormatNumber, MatchesTheStringByStringDefinition) {
  std::vector<Real> values;
  std::mt19937 random(27);
  for (int i = 0; i < 30000; ++i) values.push_back(BitCast<Real>(static_cast<std::uint32_t>(random())));
  for (double edge : {0.0, 0.1, 9999.0, 9999.5, 1.0, 9.995, 0.0995, 1e-16, 1.1102230246251565e-16,
                      99.995, 0.5, 1e10, 3.4e38, 1e-38, 1.4e-45}) {
    Real below = static_cast<Real>(edge), above = below;
    for (int i = 0; i < 40; ++i) {
      values.push_back(below);
      values.push_back(above);
      below = std::nextafter(below, 0.0f);
      above = std::nextafter(above, std::numeric_limits<Real>::infinity());
    }
  }
  for (int k = -2000; k <= 2000; ++k) values.push_back(static_cast<Real>(k) / 1000.0f);
  values.push_back(std::numeric_limits<Real>::infinity());
  values.push_back(std::numeric_limits<Real>::quiet_NaN());
  const Real inf = std::numeric_limits<Real>::infinity();
  const Real odd[] = {0.0f, -100.0f, 1e30f, inf, -inf, std::numeric_limits<Real>::quiet_NaN(), 7.0f};
  for (int d = -1; d <= 6; ++d) {
    std::vector<Real> scales(std::begin(odd), std::end(odd));
    scales.push_back(ScaleFor(d));
    for (Real scale : scales) {
      const bool own = scale == ScaleFor(d);
      for (std::size_t i = 0; i < values.size(); i += own ? 1 : 11) {
        for (Real x : {values[i], -values[i]}) {
          const std::string text = FormatNumber(x, static_cast<Int16>(d), scale);
          ASSERT_EQ(text, definition::Number(x, d, scale))
              << "x = " << x << " (bits " << BitCast<std::uint32_t>(x) << "), d = " << d
              << ", scale = " << scale;
          char buffer[kLongestNumber];
          ASSERT_EQ(std::string(buffer, PutNumber(buffer, x, static_cast<Int16>(d), scale)), text);
        }
      }
    }
  }
}

// A display line gathers numbers, text and blanks and writes them as they
// came, also when it outgrows its buffer (a screen thousands of columns
// wide) or is handed a piece longer than the buffer.
TEST(ScreenLine, WritesWhatWasGatheredInOrder) {
  for (const int count : {0, 1, 30, 200}) {
    TypedSession session;
    Session& s = session.s;
    std::string expected;
    {
      ScreenLine line(s);
      for (int i = 0; i < count; ++i) {
        const Real x = static_cast<Real>(i * i) / 7.0f - 300.0f;
        line.Number(x);
        expected += FormatNumber(x, s.settings.decimalPlaces, s.settings.roundingScale);
        if (i % 50 == 3) {
          line.Blanks(1500);
          expected += std::string(1500, ' ');
          const std::string longText(2000 + i, 'x');
          line.Text(longText);
          expected += longText;
        }
        line.Text(" + i(");
        line.Char(')');
        expected += " + i()";
      }
      line.EndLine();
      expected += '\n';
      line.Char('z');
      expected += 'z';
    }
    EXPECT_EQ(session.Output(), expected) << count << " numbers";
  }
}

TEST(WriteNumber, UsesTheSessionSettings) {
  TypedSession session;
  Session& s = session.s;
  WriteNumber(s, 2.5f);
  s.settings.decimalPlaces = 0;
  s.settings.roundingScale = 1.0f;
  WriteNumber(s, 2.5f);
  s.settings.decimalPlaces = 6;
  WriteNumber(s, -0.25f);
  EXPECT_EQ(session.Output(), "     2.5      3.-2.500000000E-01");
}

}  // namespace
}  // namespace quelmar
