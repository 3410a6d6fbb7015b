/*
 * Pins the text a number gets in its output field, mostly by exact string comparison, blanks
 * included. FormatNumber is handed the decimal places and the rounding scale together, so the
 * tests keep the two matched except where the scale must have no effect. A sweep over magnitudes
 * checks layout and read-back where listing strings would be impractical. The last tests cover the
 * 16-character scientific form directly and then the session path, where places and scale come
 * from the settings.
 */
#include "workspace/number_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "base/bit_cast.hpp"
#include "support/typed_session.hpp"

namespace quelmar {
namespace {

// The rounding scale as the Decimal command computes it.
Real ScaleFor(int d) {
  // Computed in long double and narrowed once at the end, so d = 2 gives exactly 100.
  return static_cast<Real>(std::exp(std::log(10.0L) * d));
}

// The text is the whole field: d + 7 characters up to four places, 16 above, with blanks standing
// in for dropped trailing zeros.
struct FormatCase {
  Real x;
  int d;
  const char* text;
};

TEST(FormatNumber, WritesTheListedFields) {
  // The cases sit on both sides of each switch of form: at d = 2, 0.1 and 9999 stay fixed while
  // 0.05 and 9999.5 take an exponent. Halves round away from zero, so 2.5 at d = 0 gives 3.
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

// Up to four places the word ends in column 6, just before the point's column, and blanks fill the
// rest; above four it is right-aligned in 16 characters.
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
    // Forty neighbouring floats on each side of the power, the power itself included.
    for (int i = 0; i < 40; ++i) {
      values.push_back(below);
      values.push_back(above);
      below = std::nextafter(below, 0.0f);
      above = std::nextafter(above, std::numeric_limits<Real>::infinity());
    }
  }
  // Walks the bit patterns of the positive normal floats, from the smallest up to just below
  // infinity. The stride is odd, so the low mantissa bits vary too.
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
        // Leading blanks are skipped and trailing ones end the parse, so the padded field reads
        // back directly.
        const double read = std::strtod(text.c_str(), nullptr);
        const double wide = x;
        if (text.find('E') == std::string::npos) {
          ASSERT_EQ(text[6], '.') << "[" << text << "]";
          // Magnitudes lost when added to 1.0 in double may print as plain zero, as 1e-20 does at
          // d = 2; only their width and point are checked.
          if (wide + 1.0 == 1.0) continue;
          // Half a unit of the last place, plus slack for single precision: 123.456 at d = 2 reads
          // back as 123.46, off by 0.004 where about 0.00505 is allowed.
          ASSERT_LE(std::fabs(read - wide),
                    0.5 * std::pow(10.0, -d) + 4e-7 * std::fabs(wide))
              << "x = " << x << ", d = " << d << ": [" << text << "]";
        } else {
          // Column 1 holds the sign or a blank. Rounding up to 10 must carry into the exponent, as
          // 9999.5 does in becoming 1.00E+04.
          ASSERT_TRUE(text[1] >= '1' && text[1] <= '9' && text[2] == '.')
              << "[" << text << "]";
          // The error is relative here: the mantissa is at least 1, so half a unit of its last
          // place bounds it at any exponent.
          ASSERT_LE(std::fabs(read - wide) / std::fabs(wide),
                    0.5 * std::pow(10.0, -d) + 1e-6)
              << "x = " << x << ", d = " << d << ": [" << text << "]";
        }
      }
    }
  }
}

// Seven significant digits are kept and three zeros fill the mantissa, so one third ends in
// 333000.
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

TEST(WriteNumber, UsesTheSessionSettings) {
  // The first write relies on the session starting with two decimal places.
  TypedSession session;
  Session& s = session.s;
  WriteNumber(s, 2.5f);
  s.settings.decimalPlaces = 0;
  s.settings.roundingScale = 1.0f;
  WriteNumber(s, 2.5f);
  // The scale can stay at 1 because more than four places ignore it.
  s.settings.decimalPlaces = 6;
  WriteNumber(s, -0.25f);
  // Fields of 9, 7 and 16 characters follow one another with no separator, so the last two touch.
  EXPECT_EQ(session.Output(), "     2.5      3.-2.500000000E-01");
}

}  // namespace
}  // namespace quelmar
