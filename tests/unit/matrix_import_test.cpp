// The readers of CSV and Matrix Market text and the matrix file they give,
// case by case against files of tests/data/exchange: NAME.MAT is the exact
// text a file must give, NAME.err the exact reason it is refused.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/bit_cast.hpp"
#include "storage/import_command.hpp"
#include "storage/matrix_import.hpp"
#include "support/string_channel.hpp"

namespace quelmar {
namespace {

// Binary mode keeps line ends as they are, which the CR LF cases depend on. A file that cannot be
// opened gives an empty string rather than an error, so callers have to check for that.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string DataFile(const std::string& name) {
  return Slurp(std::string(QUELMAR_TEST_DATA) + "/exchange/" + name);
}

// Writes the matrix through the same TextFile layer as a real file, but into a string. The string
// is declared before the file because the channel writes into it, and it is returned only after
// CloseFile has reported success.
std::string MatrixFileText(const ImportedMatrix& matrix) {
  std::string text;
  auto file = std::make_unique<TextFile>(std::make_unique<StringChannel>(text),
                                         TextFile::Mode::Writing);
  WriteImportedMatrix(*file, matrix);
  EXPECT_TRUE(CloseFile(file));
  return text;
}

// The ending of the expected name decides the outcome: .err means the file must be refused,
// anything else that it must give a matrix.
struct Case {
  const char* file;
  const char* expected;  // NAME.MAT or NAME.err
};

const Case kCases[] = {
    {"comma.csv", "comma.MAT"},
    {"semicolon.csv", "semicolon.MAT"},
    {"tab.tsv", "tab.MAT"},
    {"blank.txt", "blank.MAT"},
    {"header.csv", "header.MAT"},
    {"comments.csv", "comments.MAT"},
    {"crlf.csv", "crlf.MAT"},
    {"trailing.csv", "trailing.MAT"},
    {"single_column.txt", "single_column.MAT"},  // underflow to signed zeros
    {"ragged.csv", "ragged.err"},
    {"ragged_header.txt", "ragged_header.err"},
    {"not_number.csv", "not_number.err"},
    {"not_finite.csv", "not_finite.err"},
    {"overflow.csv", "overflow.err"},
    {"empty.csv", "empty.err"},
    {"bom.csv", "bom.MAT"},  // a byte-order mark, CRLF
    {"quoted.csv", "quoted.MAT"},
    {"decimal_comma.csv", "decimal_comma.MAT"},
    {"sep_line.csv", "sep_line.MAT"},
    {"tabs_among_blanks.txt", "tabs_among_blanks.MAT"},
    {"row_names.csv", "row_names.MAT"},
    {"first_row_nan.csv", "first_row_nan.err"},
    {"first_row_empty.csv", "first_row_empty.err"},
    {"empty_cell.csv", "empty_cell.err"},
    {"na_cell.csv", "na_cell.err"},
    {"thousands.csv", "thousands.err"},
    {"decimal_comma_blanks.txt", "decimal_comma_blanks.err"},
    {"text_column.csv", "text_column.err"},
    {"text_only.csv", "text_only.err"},
    {"line_break_in_quotes.csv", "line_break_in_quotes.err"},
    {"array.mtx", "array.MAT"},
    {"array_symmetric.mtx", "array_symmetric.MAT"},  // keywords in any case
    {"array_skew.mtx", "array_skew.MAT"},
    {"coordinate.mtx", "coordinate.MAT"},
    {"coordinate_symmetric.mtx", "coordinate_symmetric.MAT"},
    {"coordinate_skew.mtx", "coordinate_skew.MAT"},
    {"no_columns.mtx", "no_columns.MAT"},
    {"out_of_range.mtx", "out_of_range.err"},
    {"missing_entry.mtx", "missing_entry.err"},
    {"not_integer.mtx", "not_integer.err"},
    {"too_large.mtx", "too_large.err"},
    {"bad_banner.mtx", "bad_banner.err"},
    {"wrong_banner.mtx", "wrong_banner.err"},
    {"complex.mtx", "complex.err"},
    {"pattern.mtx", "pattern.err"},
    {"hermitian.mtx", "hermitian.err"},
    {"real_hermitian.mtx", "real_hermitian.err"},
};

TEST(MatrixImportTest, EachFileGivesItsMatrixFileOrItsRefusal) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const ImportResult result = ReadExchangeText(DataFile(c.file));
    const std::string expected = DataFile(c.expected);
    ASSERT_FALSE(expected.empty());
    if (std::string(c.expected).ends_with(".err")) {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.error + "\n", expected);
    } else if (result.ok) {
      EXPECT_EQ(MatrixFileText(result.matrix), expected);
    } else {
      ADD_FAILURE() << result.error;  // and on to the next case
    }
  }
}

// A first line that does not consist of numbers is taken as names, with the quotes around weight
// removed. When the first line is already data, the list of names stays empty.
TEST(MatrixImportTest, AHeaderLineGivesTheColumnNames) {
  const ImportResult result = ReadCsvText("height,\"weight\"\n1.5,60\n");
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.matrix.columnNames, (std::vector<std::string>{"height", "weight"}));
  EXPECT_TRUE(ReadCsvText("1,2\n").matrix.columnNames.empty());
}

// The readings by each separator go side by side: one may be picked by
// a later line, or pass the workspace while another is still within it.
TEST(MatrixImportTest, TheSeparatorIsPickedOnTheWholeFile) {
  const ImportResult even = ReadCsvText("a,b;c\n1;2\n");  // a comma first, semicolons even
  ASSERT_TRUE(even.ok) << even.error;
  EXPECT_EQ(even.matrix.entries, (std::vector<float>{1, 2}));
  EXPECT_EQ(even.matrix.columnNames, (std::vector<std::string>{"a,b", "c"}));
  EXPECT_EQ(ReadCsvText("1 2\n3\n5,6\n").error, "line 3: 2 entries where line 2 has 1");
  std::string wide;
  for (int k = 0; k < 3000; ++k) wide += "1;";
  EXPECT_EQ(ReadCsvText(wide + "\n" + wide + "\n").error,
            "line 2: more than the 4096 entries the workspace holds");
}

// An entry refused on any other line is refused on the first one too,
// not taken for a column name, however many lines follow.
TEST(MatrixImportTest, ARefusedFirstEntryIsNoHeader) {
  const std::pair<const char*, const char*> firsts[] = {
      {"nan", "\"nan\": a matrix has no missing values"},
      {"-inf", "\"-inf\" is not a finite number"},
      {"1e39", "\"1e39\" is outside the single-precision range"},
      {"0x1p3", "\"0x1p3\" is hexadecimal; only decimal numbers are read"},
      {"", "an empty cell: a matrix has no missing values"},
      {"\"1,000.5\"", "\"1,000.5\" is a number with thousands separators; expected 1000.5"},
  };
  for (const auto& [first, why] : firsts) {
    SCOPED_TRACE(first);
    EXPECT_EQ(ReadCsvText(std::string(first) + ",2\n3,4\n5,6\n").error,
              std::string("line 1, column 1: ") + why);
  }
  // A column of text (not the first) keeps the line from being a header.
  EXPECT_EQ(ReadCsvText("a,b\n1,x\n2,3\n").error, "line 2, column 2 (b): \"x\" is not a number");
  EXPECT_EQ(ReadCsvText("1,x\n3,y\n").error,
            "line 1, column 2: \"x\" is not a number: column 2 holds text, and only a first "
            "column of text is read (as row names)");
}

// ";" then tab then ",", the first that splits every line evenly; within
// ";" and tab a single comma is a decimal one.
TEST(MatrixImportTest, SemicolonsAndTabsComeBeforeCommas) {
  const std::pair<const char*, std::vector<float>> files[] = {
      {"1,5;2\n3,5;-4\n", {1.5f, 2, 3.5f, -4}},
      {"1,5\t2\n", {1.5f, 2}},
      {"sep=;\n1,5\n", {1.5f}},
      {"1,5\n2,5\n", {1, 5, 2, 5}},
  };
  for (const auto& [text, entries] : files) {
    SCOPED_TRACE(text);
    const ImportResult result = ReadCsvText(text);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.matrix.entries, entries);
  }
  EXPECT_EQ(ReadCsvText("sep=5\n152\n").error,
            "line 1: \"sep=5\" names a separator that is part of numbers");
}

// Row names and a header are no entries: a file of 4096 entries with both
// fits, with its names in order.
TEST(MatrixImportTest, RowNamesAndAHeaderAreNotCountedAsEntries) {
  std::string text = "name,x\n";
  for (int k = 0; k < 4096; ++k) text += "r" + std::to_string(k) + "," + std::to_string(k) + "\n";
  const ImportResult result = ReadCsvText(text);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.matrix.rows, 4096);
  EXPECT_EQ(result.matrix.cols, 1);
  EXPECT_EQ(result.matrix.entries[4095], 4095.0f);
  EXPECT_EQ(result.matrix.columnNames, std::vector<std::string>{"x"});
  ASSERT_EQ(result.matrix.rowNames.size(), 4096U);
  EXPECT_EQ(result.matrix.rowNames[4095], "r4095");
  // Under a number the same text is no row name.
  EXPECT_EQ(ReadCsvText("1,2\nA,6\nB,7\n").error, "line 2, column 1: \"A\" is not a number");
  EXPECT_EQ(ReadCsvText(text + "r,1\n").error,
            "line 4098: more than the 4096 entries the workspace holds");
}

// A line of exactly the longest length is read with either line end or
// none; one character more is refused with the line's number.
TEST(MatrixImportTest, ALineMayHoldOneMebibyte) {
  const std::string number = "1." + std::string(kLongestImportedLine - 2, '0');
  for (const char* end : {"\n", "\r\n", ""}) {
    SCOPED_TRACE(end);
    const ImportResult result = ReadCsvText("# a comment\n" + number + end);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.matrix.entries, std::vector<float>{1});
  }
  EXPECT_EQ(ReadCsvText("# a comment\n" + number + "0\n").error,
            "line 2: the line is longer than 1048576 characters");
  EXPECT_EQ(ReadExchangeText("%%MatrixMarket matrix array real general\n1 1\n" + number + "0").error,
            "line 3: the line is longer than 1048576 characters");
}

TEST(MatrixImportTest, NumbersAreReadInTheirCLocaleFormOnly) {
  struct Number {
    const char* text;
    bool ok;
    float value;
  };
  // The two ends of the range differ: 1e-50 is too small for a float and becomes 0, but 1e39 is
  // too large and is refused. A single leading plus is allowed, a second sign is not, and a comma
  // or blank inside a number makes it invalid.
  const Number numbers[] = {
      {"1e3", true, 1000.0f}, {"-0.5", true, -0.5f}, {".5", true, 0.5f},  {"+2", true, 2.0f},
      {"3.", true, 3.0f},     {"1e-50", true, 0.0f}, {"1,5", false, 0},   {"1 000", false, 0},
      {"inf", false, 0},      {"NaN", false, 0},     {"0x1p3", false, 0}, {"1e", false, 0},
      {"", false, 0},         {"+-1", false, 0},     {"1e39", false, 0},  {"--1", false, 0},
  };
  for (const Number& n : numbers) {
    SCOPED_TRACE(n.text);
    // None of the expected values is -7, so a call that reports success without storing a number
    // is noticed.
    float value = -7;
    std::string error;
    EXPECT_EQ(ParseImportedNumber(n.text, value, error), n.ok);
    if (n.ok) {
      EXPECT_EQ(value, n.value);
    }
    // The reason must be set exactly when the number is refused; a message left after a success
    // would fail too.
    EXPECT_EQ(error.empty(), n.ok);
  }
}

// Decimal text that lies between two floats must become the nearer one
// directly, not the float nearest to the nearest double.
TEST(MatrixImportTest, TextBecomesTheNearestFloatWithoutDoubleRounding) {
  float value = 0;
  std::string error;
  // Just above the midpoint of 1 and its successor, by less than a double
  // can tell: rounding through double gives the midpoint, then 1.
  ASSERT_TRUE(ParseImportedNumber("1.00000005960464477539062500000000001", value, error));
  // At the exact midpoint the tie goes to 1, whose last bit is even. Only a reader that still sees
  // the final digit of the text arrives at the successor, about 1.00000012.
  EXPECT_EQ(value, std::nextafter(1.0f, 2.0f));
}

TEST(MatrixImportTest, ExactItemsReadBackAsTheSameFloat) {
  const float values[] = {0.1f, 1.0f / 3, -16777215.0f, 3.4028235e38f, 1.17549435e-38f,
                          1.4e-45f, -2.5e-40f, 123456.789f};
  for (const float v : values) {
    const std::string item = ExactRealItem(v);
    SCOPED_TRACE(item);
    EXPECT_EQ(item.size(), 16U);
    float back = 0;
    const std::string digits = item.substr(item[0] == ' ' ? 1 : 0);
    std::from_chars(digits.data(), digits.data() + digits.size(), back);
    EXPECT_EQ(quelmar::BitCast<std::uint32_t>(back), quelmar::BitCast<std::uint32_t>(v));
  }
  EXPECT_EQ(ExactRealItem(0.1f), " 1.000000015E-01");
  EXPECT_EQ(ExactRealItem(-0.0f), "-0.000000000E+00");
}

TEST(MatrixImportTest, TheDefaultNameIsTheBaseNameUpperCasedWithMat) {
  const std::pair<const char*, const char*> names[] = {
      {"data.csv", "DATA.MAT"},       {"dir/sub/prices.txt", "PRICES.MAT"},
      {"a.b.csv", "A.B.MAT"},         {"noext", "NOEXT.MAT"},
      {".hidden", ".HIDDEN.MAT"},     {"m.mtx", "M.MAT"},
      {"my_data 2.csv", "MYDATA2.MAT"}, {"été.csv", "T.MAT"},
      {"pores_1.mtx", "PORES1.MAT"},  {"a[1].csv", "A(1).MAT"},
      {"a,b.csv", "AB.MAT"},          {"it's.csv", "ITS.MAT"},
  };
  for (const auto& [source, name] : names) EXPECT_EQ(DefaultImportName(source), name);
}

// NAME is read as RETRIEVE reads the name typed between its quotes, so
// that the session opens the very file written; what it cannot name is
// refused.
TEST(MatrixImportTest, TheTargetIsTheFileRetrieveOpensForName) {
  const std::pair<const char*, const char*> names[] = {
      {"DATA.MAT", "DATA.MAT"},     {"mydata", "MYDATA.MAT"},   {"data.mat", "DATA.MAT"},
      {"out/mydata", "OUT/MYDATA.MAT"}, {"../x/m", "../X/M"},    {"A B", "AB.MAT"},
      {"my_data", "MYDATA.MAT"},    {"a,b", "AB.MAT"},          {"a,b(1)", "A,B(1).MAT"},
      {"x[2]", "X(2).MAT"},         {"x.wor", "X.WOR"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST.MAT"},
      {"ABCDEFGHIJKLMNOPQRSTUVWX", ""}, {"ABCDEFGHIJKLMNOPQRSTU", ""},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY.", ""}, {"", ""}, {"__", ""}, {"A'B", ""}, {"A\"B", ""},
  };
  for (const auto& [typed, name] : names) {
    SCOPED_TRACE(typed);
    const ImportTarget target = ImportTargetName({"in.csv", typed, false});
    EXPECT_EQ(target.name, name);
    EXPECT_EQ(target.refusal.empty(), !target.name.empty());
  }
  // The default name says what fixes it.
  for (const char* source : {"abcdefghijklmnopqrstu.csv", "_.csv"}) {
    SCOPED_TRACE(source);
    const ImportTarget target = ImportTargetName({source, std::nullopt, false});
    EXPECT_EQ(target.name, "");
    EXPECT_NE(target.refusal.find("give a NAME"), std::string::npos) << target.refusal;
  }
  EXPECT_EQ(ImportTargetName({"abcdefghijklmnopqrst.csv", std::nullopt, false}).name,
            "ABCDEFGHIJKLMNOPQRST.MAT");
}

}  // namespace
}  // namespace quelmar
