// The CSV and Matrix Market text of small matrices, value by value and
// whole, and every written value reading back to the same bits.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/bit_cast.hpp"
#include "storage/matrix_export.hpp"

namespace quelmar {
namespace {

struct ValueCase {
  Real value;
  const char* text;
};

// The expected text is the shorter of the plain and exponent forms: 100000 takes six characters
// and 1e+05 five, while 16777216 stays plain. Around 16777216 the spacing of floats changes from 1
// below to 2 above, so its neighbours are 16777215 and 16777218. The literal 123456789 is itself
// rounded to a multiple of 8 before it is formatted, hence 123456792.
const ValueCase kValues[] = {
    {0.0f, "0"},
    {-0.0f, "-0"},
    {1.0f, "1"},
    {-2.5f, "-2.5"},
    {0.1f, "0.1"},
    {1.0f / 3.0f, "0.33333334"},
    {100000.0f, "1e+05"},
    {1e9f, "1e+09"},
    {1e-4f, "1e-04"},
    {16777216.0f, "16777216"},
    {std::nextafter(16777216.0f, 0.0f), "16777215"},
    {std::nextafter(16777216.0f, 1e30f), "16777218"},
    {123456789.0f, "123456792"},
    {std::numeric_limits<Real>::max(), "3.4028235e+38"},
    {-std::numeric_limits<Real>::max(), "-3.4028235e+38"},
    {std::numeric_limits<Real>::min(), "1.1754944e-38"},
    {std::numeric_limits<Real>::denorm_min(), "1e-45"},
    // Nine digits where no fewer read back.
    {0.0100787915f, "0.0100787915"},
};

TEST(MatrixExportTest, ValuesHaveTheFewestDigitsThatReadBackExactly) {
  for (const ValueCase& c : kValues) {
    const std::string text = FormatExportValue(c.value);
    EXPECT_EQ(text, c.text) << "for " << c.text;
    const float back = std::strtof(text.c_str(), nullptr);
    // Bits are compared because 0 and -0 are equal as floats, so a lost sign would otherwise pass.
    EXPECT_EQ(quelmar::BitCast<std::uint32_t>(back), quelmar::BitCast<std::uint32_t>(c.value))
        << "for " << c.text;
  }
}

struct MatrixCase {
  int rows;
  int cols;
  std::vector<Real> entries;  // row by row
  const char* csv;
  const char* mtx;
};

// The same entries are expected in two orders: CSV goes row by row, Matrix Market column by column
// with one value per line. The 2 x 3 case therefore gives 1, 0.1, 2, -0, 3, 1e-45 in the second
// text.
const MatrixCase kMatrices[] = {
    {1, 1, {-0.0f}, "-0\n", "%%MatrixMarket matrix array real general\n1 1\n-0\n"},
    {2, 3, {1.0f, 2.0f, 3.0f, 0.1f, -0.0f, 1e-45f},
     "1,2,3\n0.1,-0,1e-45\n",
     "%%MatrixMarket matrix array real general\n2 3\n1\n0.1\n2\n-0\n3\n1e-45\n"},
    {3, 1, {16777216.0f, 16777218.0f, 3.40282347e38f},
     "16777216\n16777218\n3.4028235e+38\n",
     "%%MatrixMarket matrix array real general\n3 1\n16777216\n16777218\n3.4028235e+38\n"},
    {1, 2, {0.5f, -7.0f}, "0.5,-7\n",
     "%%MatrixMarket matrix array real general\n1 2\n0.5\n-7\n"},
    // Without rows or columns: no CSV lines at all; the size line alone.
    {0, 3, {}, "", "%%MatrixMarket matrix array real general\n0 3\n"},
    {2, 0, {}, "", "%%MatrixMarket matrix array real general\n2 0\n"},
    {0, 0, {}, "", "%%MatrixMarket matrix array real general\n0 0\n"},
};

// The values of a text, in the order written, by strtof.
std::vector<std::uint32_t> BitsOf(const std::string& values) {
  // Words are split at white space only, so a caller must first replace any other separator.
  std::vector<std::uint32_t> bits;
  std::istringstream in(values);
  std::string word;
  while (in >> word) bits.push_back(quelmar::BitCast<std::uint32_t>(std::strtof(word.c_str(), nullptr)));
  return bits;
}

TEST(MatrixExportTest, CsvAndMatrixMarketTextOfSmallMatrices) {
  for (const MatrixCase& m : kMatrices) {
    const std::string label = std::to_string(m.rows) + " x " + std::to_string(m.cols);
    const std::string csv = CsvText(m.rows, m.cols, m.entries);
    const std::string mtx = MatrixMarketText(m.rows, m.cols, m.entries);
    EXPECT_EQ(csv, m.csv) << label;
    EXPECT_EQ(mtx, m.mtx) << label;

    std::vector<std::uint32_t> rowWise;
    for (Real v : m.entries) rowWise.push_back(quelmar::BitCast<std::uint32_t>(v));
    std::string commas = csv;
    for (char& ch : commas) ch = ch == ',' ? ' ' : ch;
    EXPECT_EQ(BitsOf(commas), rowWise) << label;

    std::vector<std::uint32_t> columnWise;
    // Entry (i, j), counted from 0, lies at i * cols + j in the row-wise list; for 2 x 3 the loops
    // pick positions 0, 3, 1, 4, 2, 5.
    for (int j = 0; j < m.cols; ++j) {
      for (int i = 0; i < m.rows; ++i) columnWise.push_back(rowWise[i * m.cols + j]);
    }
    // The inner find ends the banner line and the outer one the size line, so the values start
    // just after. With no entries this is the end of the text, and substr gives an empty string.
    const std::size_t values = mtx.find('\n', mtx.find('\n') + 1) + 1;
    EXPECT_EQ(BitsOf(mtx.substr(values)), columnWise) << label;
  }
}

TEST(MatrixExportTest, FirstNonFiniteEntryIsFound) {
  const Real inf = std::numeric_limits<Real>::infinity();
  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  // The position counts from 0 and the earliest offender wins: in the fourth case -inf at 2 is
  // reported, not the NaN after it. The largest finite value and -0 must not be reported.
  const struct {
    std::vector<Real> entries;
    std::optional<std::size_t> first;
  } cases[] = {
      {{}, std::nullopt},
      {{1.0f, -0.0f, std::numeric_limits<Real>::max()}, std::nullopt},
      {{inf}, 0},
      {{1.0f, 2.0f, -inf, nan}, 2},
      {{0.0f, nan}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstNonFinite(c.entries), c.first);
}

}  // namespace
}  // namespace quelmar
