#include "workspace/number_reading.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/typed_session.hpp"

namespace quelmar {
namespace {

class ReadNumberTest : public TypedSessionTest {
 protected:

  // Reads typed text; result starts at a sentinel so that a failure can
  // be seen to leave it alone.
  bool Read(const std::string& typed, Real& result) {
    TextField text(typed);
    s.command.errorFlag = false;
    result = kSentinel;
    ReadNumber(s, text, result);
    return !s.command.errorFlag;
  }

  static constexpr Real kSentinel = 42.0f;
};

TEST_F(ReadNumberTest, AcceptsDecimalsExponentsAndFractions) {
  const struct {
    const char* typed;
    Real value;
  } cases[] = {
      {"1/3", 0.33333334f},
      {"-1/-4", 0.25f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"-7", -7.0f},
      {"+2.25", 2.25f},
      {"2E3", 2000.0f},
      {"1.5E-3", 0.0015f},
      {"0.1E-36", 1e-37f},
      {"1E-37", 1e-37f},
      {"3.1E37", 3.1e37f},
      {"1E+2", 100.0f},
      {"/4", 0.0f},
      {" 3", 0.0f},
      {"A", 0.0f},
      {"1.5X7", 1.5f},
  };
  for (const auto& c : cases) {
    Real result;
    ASSERT_TRUE(Read(c.typed, result)) << c.typed;
    EXPECT_EQ(result, c.value) << c.typed;
  }
  // 38 digits are allowed; each step rounds to single precision, so the
  // sum drifts a few units from the nearest float to 1e37.
  Real result;
  ASSERT_TRUE(Read("1" + std::string(37, '0'), result));
  EXPECT_FLOAT_EQ(result, 1e37f);
}

// Each digit is two single-precision steps, v * 10 rounded and then the
// digit added and rounded. Beyond 2^24 that differs from one rounding of
// v * 10 + digit; these strings tell the two apart.
TEST_F(ReadNumberTest, EachDigitRoundsTheProductAndTheSum) {
  for (const char* typed : {"961425548", "582637352"}) {
    Real twice = 0.0f;
    Real once = 0.0f;
    for (const char* d = typed; *d != '\0'; ++d) {
      const Real tenfold = twice * 10.0f;
      twice = tenfold + static_cast<Real>(*d - '0');
      once = static_cast<Real>(static_cast<double>(once) * 10.0 + (*d - '0'));
    }
    ASSERT_NE(twice, once) << typed;
    Real result;
    ASSERT_TRUE(Read(typed, result)) << typed;
    EXPECT_EQ(result, twice) << typed;
  }
}

TEST_F(ReadNumberTest, RefusesAndLeavesTheResultAlone) {
  const char* cases[] = {
      "5E37",     // logarithm above 37.5
      "1E38",     // decimal exponent of magnitude 38
      "1E-38",
      "0E99",
      "0.01E-36",  // the fraction digits count towards the exponent
      // The value itself is above 10^37.5, whatever the exponent.
      "50000000000000000000000000000000000000E-1",
      // A 39th digit arrives when the digits read already reach 1e37.
      "100000000000000000000000000000000000000",
      "1/",
      "1/0",
      "0/0",
      "1/5E38",
      "3E37/0.1",  // quotient too large
  };
  for (const char* typed : cases) {
    Real result;
    EXPECT_FALSE(Read(typed, result)) << typed;
    EXPECT_EQ(result, kSentinel) << typed;
  }
}

TEST_F(ReadNumberTest, FractionBlanksTheFieldFromTheSlash) {
  TextField text("12/5   ");
  Real result = 0.0f;
  ReadNumber(s, text, result);
  EXPECT_FALSE(s.command.errorFlag);
  EXPECT_EQ(result, 2.4f);
  EXPECT_EQ(text[1], '1');
  EXPECT_EQ(text[2], '2');
  for (int c = 3; c <= kLineWidth; ++c) EXPECT_EQ(text[c], ' ') << c;
}

TEST_F(ReadNumberTest, ReadsUpToColumn80AndNoFurther) {
  // Leading zeros leave the value at 0, so no digit limit is reached and
  // the exponent digit in column 80 is the last one read.
  const std::string typed = "+" + std::string(76, '0') + "5E1";
  ASSERT_EQ(typed.size(), 80u);
  Real result;
  ASSERT_TRUE(Read(typed, result));
  EXPECT_EQ(result, 50.0f);
  // Beyond column 80 nothing is kept.
  ASSERT_TRUE(Read(typed + "9", result));
  EXPECT_EQ(result, 50.0f);
}

TEST_F(ReadNumberTest, ReadDecimalStopsAtTheSlash) {
  TextField text("-6/2");
  Real result = 0.0f;
  ReadDecimal(s, text, result);
  EXPECT_FALSE(s.command.errorFlag);
  EXPECT_EQ(result, -6.0f);
}

TEST(PowerOfTen, BuildsPowersFromTheBitsOfN) {
  EXPECT_EQ(PowerOfTen(0), 1.0f);
  EXPECT_EQ(PowerOfTen(1), 10.0f);
  EXPECT_EQ(PowerOfTen(6), 1e6f);
  EXPECT_EQ(PowerOfTen(13), 1e13f);
  EXPECT_EQ(PowerOfTen(27), 1e27f);
  EXPECT_EQ(PowerOfTen(37), 1e37f);
}

}  // namespace
}  // namespace quelmar
