// The float text conversions that every build uses, beside the C++
// library's own std::to_chars and std::from_chars (which the native build
// has and the WebAssembly build lacks): the same text and the same values,
// so that both builds export and read numbers alike.
#include "base/float_text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/bit_cast.hpp"

namespace quelmar {
namespace {

std::string LibraryText(float value) {
  char text[64];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

// Every exponent with the mantissas at its edges, both signs; whole
// numbers, tenths and millionths, which have few digits; and random bits.
std::vector<float> Values() {
  std::vector<float> values;
  for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
    for (std::uint32_t mantissa : {0u, 1u, 2u, 0x400000u, 0x7FFFFEu, 0x7FFFFFu}) {
      const std::uint32_t bits = exponent << 23 | mantissa;
      values.push_back(BitCast<float>(bits));
      values.push_back(BitCast<float>(bits | 0x80000000u));
    }
  }
  for (int i = 0; i <= 20000; ++i) {
    values.push_back(static_cast<float>(i));
    values.push_back(static_cast<float>(i) / 10.0f);
    values.push_back(static_cast<float>(i) * 1e-6f);
  }
  std::mt19937 random(20240104);
  for (int i = 0; i < 100000; ++i) values.push_back(BitCast<float>(static_cast<std::uint32_t>(random())));
  return values;
}

TEST(FloatTextTest, ShortestTextIsTheLibrarysForEveryKindOfValue) {
  int failures = 0;
  for (const float value : Values()) {
    const std::string expected = LibraryText(value);
    if (ShortestFloatText(value) != expected && ++failures <= 10) {
      ADD_FAILURE() << std::hexfloat << value << ": " << ShortestFloatText(value)
                    << " where the library writes " << expected;
    }
  }
  EXPECT_EQ(failures, 0);
}

// What is read, where the reading stops, and how it ends, for texts at the
// edges of the syntax and of the range, then for the shortest and the
// nine-digit texts of the values above.
TEST(FloatTextTest, ParseReadsWhatTheLibraryReads) {
  std::vector<std::string> texts = {
      "0", "-0", "00012", "1.5", ".5", "5.", "-.5", "1E5", "1e+05", "1e-05", "1e", "1e+",
      "1e-", "1e+-5", "1e05x", "1.2.3", "..1", "-", "-.", ".", "", "e5", " 1", "+1",
      "0x1p3", "1e39", "-1e39", "3.4028235e38", "3.40282357e38", "3.4028236e38",
      "1.17549435e-38", "1.4e-45", "8e-46", "7.1e-46", "7e-46", "1e-46", "0e999999",
      "0.000e-99999999999", "1e2147483648", "1e-2147483649",
      "123456789012345678901234567890", "0.0000000000000000000000000000000000000000000001",
      "2.5", "0.1", "16777217", "33554431", "9999999999999999999999999999999999999"};
  for (const float value : Values()) {
    if (!std::isfinite(value)) continue;
    texts.push_back(LibraryText(value));
    char nine[32];
    std::snprintf(nine, sizeof nine, "%.8e", static_cast<double>(value));
    texts.emplace_back(nine);
  }
  int failures = 0;
  for (const std::string& text : texts) {
    const char* first = text.data();
    const char* last = first + text.size();
    float ours = 42.0f;
    float theirs = 42.0f;
    const std::from_chars_result mine = ParseFloat(first, last, ours);
    const std::from_chars_result library = std::from_chars(first, last, theirs);
    const bool same = mine.ptr == library.ptr && mine.ec == library.ec &&
                      BitCast<std::uint32_t>(ours) == BitCast<std::uint32_t>(theirs);
    if (!same && ++failures <= 10) {
      ADD_FAILURE() << '"' << text << "\": read " << mine.ptr - first << " characters as "
                    << std::hexfloat << ours << " (status " << static_cast<int>(mine.ec)
                    << "), the library " << library.ptr - first << " as " << theirs
                    << " (status " << static_cast<int>(library.ec) << ")";
    }
  }
  EXPECT_EQ(failures, 0);
}

// Unlike the library, no infinity or NaN is taken: the callers want
// decimal numbers only.
TEST(FloatTextTest, ParseTakesNoInfinityOrNaN) {
  for (const std::string text : {"inf", "-inf", "infinity", "nan", "-nan", "NaN(1)"}) {
    float value = 42.0f;
    const std::from_chars_result result = ParseFloat(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ec, std::errc::invalid_argument) << text;
    EXPECT_EQ(result.ptr, text.data()) << text;
    EXPECT_EQ(value, 42.0f) << text;
  }
}

}  // namespace
}  // namespace quelmar
