// The matrix display: the plain and reduced layouts, the eigen layout with
// complex pairs, and the warning when the screen cuts rows or columns.
#include "workspace/matrix_display.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/typed_session.hpp"

namespace quelmar {
namespace {

std::string Warning(int rows, int cols) {
  return "WARNING:  Only the first " + std::to_string(rows) + " rows and " +
         std::to_string(cols) +
         " columns of this matrix fit on the screen.\n"
         "          Use subscript expressions to display other submatrices "
         "of interest.\n"
         "\n";
}

class MatrixDisplayTest : public TypedSessionTest {
 protected:
  // Places a block given row by row at pool position start, column-major
  // as the argument copies are.
  void Put(int start, int rows, int cols, std::initializer_list<Real> byRows) {
    int k = 0;
    for (Real v : byRows) {
      const int i = k / cols + 1;
      const int j = k % cols + 1;
      s.workspace.pool[ElementPosition(start, i, j, rows)] = v;
      ++k;
    }
  }

  // A rows x cols block whose entry (i, j) is 10 i + j.
  void PutIndexed(int start, int rows, int cols) {
    for (int i = 1; i <= rows; ++i) {
      for (int j = 1; j <= cols; ++j) {
        s.workspace.pool[ElementPosition(start, i, j, rows)] =
            static_cast<Real>(10 * i + j);
      }
    }
  }

  std::string Show(int start, int rows, int cols, MatrixKind kind,
                   int firstRow = 1, int firstCol = 1) {
    ClearOutput();
    DisplayMatrix(s, static_cast<Int16>(start), static_cast<Int16>(rows),
                  static_cast<Int16>(cols), static_cast<Int16>(firstRow),
                  static_cast<Int16>(firstCol), kind);
    return Output();
  }

  void SetDecimalPlaces(int d, Real scale) {
    s.settings.decimalPlaces = static_cast<Int16>(d);
    s.settings.roundingScale = scale;
    s.settings.fieldWidth = static_cast<Int16>(d > 4 ? 13 : d + 7);
  }
};

TEST_F(MatrixDisplayTest, PlainBlockRowByRow) {
  Put(100, 2, 2, {1, 2, 3, 4});
  EXPECT_EQ(Show(100, 2, 2, MatrixKind::Plain),
            "\n"
            "     1.        2.  \n"
            "     3.        4.  \n");

  Put(200, 1, 3, {-2.5f, 0.05f, 123.456f});
  EXPECT_EQ(Show(200, 1, 3, MatrixKind::Plain),
            "\n    -2.5   5.00E-02    123.46\n");
}

TEST_F(MatrixDisplayTest, TwentyRowsShowNineteenAfterTheWarning) {
  PutIndexed(1, 20, 3);
  const std::vector<std::string> lines = Lines(Show(1, 20, 3, MatrixKind::Plain));
  ASSERT_EQ(lines.size(), 1u + 3u + 19u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1],
            "WARNING:  Only the first 19 rows and 3 columns of this matrix fit "
            "on the screen.");
  EXPECT_EQ(lines[1].size(), 80u);
  EXPECT_EQ(lines[2],
            "          Use subscript expressions to display other submatrices "
            "of interest.");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "    11.       12.       13.  ");
  EXPECT_EQ(lines[22], "   191.      192.      193.  ");
}

// The number of rows and columns shown, and whether the warning names
// them, for screens of various sizes; rows and columns are counted from
// the lines, not taken from the warning.
TEST_F(MatrixDisplayTest, ScreenSizeCutsRowsAndColumns) {
  struct Case {
    int height, width, decimals, rows, cols;
    int shownRows, shownCols;
    bool warned;
  };
  const Case cases[] = {
      {24, 80, 2, 19, 8, 19, 8, false},  // exactly fits
      {24, 80, 2, 3, 9, 3, 8, true},     // 80 div 10 columns
      {24, 79, 2, 3, 8, 3, 7, true},
      {24, 80, 0, 3, 11, 3, 10, true},   // field width 7: 80 div 8
      {24, 80, 4, 3, 8, 3, 6, true},     // field width 11: 80 div 12
      {8, 80, 2, 3, 2, 3, 2, false},     // 8 - 5 rows, all of them
      {8, 80, 2, 4, 2, 3, 2, true},
      {5, 80, 2, 2, 2, 0, 2, true},
      {24, 9, 2, 2, 2, 2, 0, true},      // not even one field fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " x " << c.width << ", "
                                    << c.rows << " x " << c.cols);
    s.settings.screenHeight = static_cast<Int16>(c.height);
    s.settings.screenWidth = static_cast<Int16>(c.width);
    SetDecimalPlaces(c.decimals, c.decimals == 0 ? 1.0f
                                 : c.decimals == 4 ? 10000.0f
                                                   : 100.0f);
    PutIndexed(1, c.rows, c.cols);
    const std::string text = Show(1, c.rows, c.cols, MatrixKind::Plain);
    std::string expected = "\n";
    if (c.warned) expected += Warning(c.shownRows, c.shownCols);
    ASSERT_EQ(text.substr(0, expected.size()), expected);
    const std::vector<std::string> rows = Lines(text.substr(expected.size()));
    ASSERT_EQ(static_cast<int>(rows.size()), c.shownRows);
    const std::size_t field = static_cast<std::size_t>(c.decimals + 7);
    const std::size_t shownWidth =
        c.shownCols == 0 ? 0 : c.shownCols * (field + 1) - 1;
    for (const std::string& row : rows) EXPECT_EQ(row.size(), shownWidth);
  }
}

TEST_F(MatrixDisplayTest, TooLowAScreenNamesZeroOrNegativeRows) {
  Put(1, 2, 2, {1, 2, 3, 4});
  s.settings.screenHeight = 5;
  EXPECT_EQ(Show(1, 2, 2, MatrixKind::Plain), "\n" + Warning(0, 2));
  s.settings.screenHeight = 3;
  EXPECT_EQ(Show(1, 2, 2, MatrixKind::Plain), "\n" + Warning(-2, 2));
}

TEST_F(MatrixDisplayTest, WarningIgnoresTheWarnSetting) {
  PutIndexed(1, 1, 9);
  s.settings.warnOn = false;
  EXPECT_EQ(Show(1, 1, 9, MatrixKind::Plain).substr(0, 1 + Warning(1, 8).size()),
            "\n" + Warning(1, 8));
}

TEST_F(MatrixDisplayTest, ReducedMatrixBlanksBelowTheStoredDiagonal) {
  Put(50, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  const std::string whole =
      "\n"
      "     1.        2.        3.  \n"
      "               5.        6.  \n"
      "                         9.  \n";
  EXPECT_EQ(Show(50, 3, 3, MatrixKind::Reduced, 1, 1), whole);
  EXPECT_EQ(Show(50, 3, 3, MatrixKind::Reduced, 0, 0), whole);
  EXPECT_EQ(Show(50, 3, 3, MatrixKind::Plain, 1, 1),
            "\n"
            "     1.        2.        3.  \n"
            "     4.        5.        6.  \n"
            "     7.        8.        9.  \n");

  // Rows 2-3 of the stored matrix: (2,1), (3,1) and (3,2) are blank.
  Put(60, 2, 3, {4, 5, 6, 7, 8, 9});
  EXPECT_EQ(Show(60, 2, 3, MatrixKind::Reduced, 2, 1),
            "\n"
            "               5.        6.  \n"
            "                         9.  \n");
  // Columns 2-3: only (3,2) lies below the diagonal.
  Put(70, 3, 2, {2, 3, 5, 6, 8, 9});
  EXPECT_EQ(Show(70, 3, 2, MatrixKind::Reduced, 1, 2),
            "\n"
            "     2.        3.  \n"
            "     5.        6.  \n"
            "               9.  \n");
}

// Eigenvectors of a 3 x 3 matrix with eigenvalues 2 and 1 +- 1i: the
// vector of 2 in column 1, the real and imaginary parts of the vector of
// 1 + 1i in columns 2 and 3, then the eigenvalues' real and imaginary
// parts.
class EigenDisplayTest : public MatrixDisplayTest {
 protected:
  void SetUp() override {
    Put(300, 3, 5, {1, 4, 7, 2, 0,
                    2, 5, 8, 1, 1,
                    3, 6, 9, 1, -1});
  }
};

TEST_F(EigenDisplayTest, ComplexPairShowsOnlyThePositiveMember) {
  EXPECT_EQ(Show(300, 3, 3, MatrixKind::Eigenvectors),
            "\n"
            "Each eigenvector is displayed below its eigenvalue.\n"
            "Eigenvalues with negative imaginary part are not displayed.\n"
            "\n"
            "     2.        1.   + i(     1.  ) \n"
            "\n"
            "     1.        4.   + i(     7.  ) \n"
            "     2.        5.   + i(     8.  ) \n"
            "     3.        6.   + i(     9.  ) \n");
}

TEST_F(EigenDisplayTest, RealEigenvaluesHaveNoComplexNote) {
  Put(400, 2, 4, {1, -0.5f, 3, 0,
                  0, 2, -1, 0});
  EXPECT_EQ(Show(400, 2, 2, MatrixKind::Eigenvectors),
            "\n"
            "Each eigenvector is displayed below its eigenvalue.\n"
            "\n"
            "     3.       -1.   \n"
            "\n"
            "     1.       -0.5  \n"
            "     0.        2.   \n");
}

TEST_F(EigenDisplayTest, LowScreenLeavesOnlyTheEigenvalueLine) {
  s.settings.screenHeight = 10;
  EXPECT_EQ(Show(300, 3, 3, MatrixKind::Eigenvectors),
            "\n" + Warning(0, 3) +
                "Each eigenvector is displayed below its eigenvalue.\n"
                "Eigenvalues with negative imaginary part are not displayed.\n"
                "\n"
                "     2.        1.   + i(     1.  ) \n"
                "\n");
  // 12 - 10 rows: the empty line, the warning, the two header lines, the
  // empty line, the eigenvalues, the empty line and two vector rows.
  s.settings.screenHeight = 12;
  const std::vector<std::string> lines =
      Lines(Show(300, 3, 3, MatrixKind::Eigenvectors));
  ASSERT_EQ(lines.size(), 1u + 3u + 2u + 1u + 1u + 1u + 2u);
  EXPECT_EQ(lines[1], Lines(Warning(2, 3))[0]);
  EXPECT_EQ(lines[7], "     2.        1.   + i(     1.  ) ");
  EXPECT_EQ(lines[9], "     1.        4.   + i(     7.  ) ");
  EXPECT_EQ(lines[10], "     2.        5.   + i(     8.  ) ");
}

// A real column needs a field and a blank, a pair two fields and seven
// characters; a column is taken only while it fits strictly inside the
// space left, and a pair is never split.
TEST_F(EigenDisplayTest, ColumnsAreFittedGreedily) {
  struct Case {
    int width;
    int shownCols;
    const char* eigenvalueLine;
  };
  const Case cases[] = {
      {80, 3, "     2.        1.   + i(     1.  ) "},
      {35, 3, "     2.        1.   + i(     1.  ) "},  // 10 + 24 < 35
      {34, 1, "     2.   "},                           // 24 < 24 fails
      {10, 1, "     2.   "},
      {9, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    s.settings.screenWidth = static_cast<Int16>(c.width);
    const std::vector<std::string> lines =
        Lines(Show(300, 3, 3, MatrixKind::Eigenvectors));
    const bool cut = c.shownCols < 3;
    const std::size_t header = 1 + (cut ? 3 : 0);
    ASSERT_GE(lines.size(), header + 4);
    if (cut) {
      EXPECT_EQ(lines[1], Lines(Warning(3, c.shownCols))[0]);
    }
    EXPECT_EQ(lines[header], "Each eigenvector is displayed below its eigenvalue.");
    // The note is only for pairs that are actually shown.
    const bool pairShown = c.shownCols == 3;
    const std::size_t values = header + (pairShown ? 3 : 2);
    if (pairShown) {
      EXPECT_EQ(lines[header + 1],
                "Eigenvalues with negative imaginary part are not displayed.");
    }
    EXPECT_EQ(lines[values], c.eigenvalueLine);
    ASSERT_EQ(lines.size(), values + 2 + 3);
  }
}

TEST_F(EigenDisplayTest, PairFirstThenRealColumn) {
  // Eigenvalues 1 +- 2i and 5: the pair comes first.
  Put(500, 3, 5, {1, 2, 9, 1, 2,
                  3, 4, 8, 1, -2,
                  5, 6, 7, 5, 0});
  EXPECT_EQ(Show(500, 3, 3, MatrixKind::Eigenvectors),
            "\n"
            "Each eigenvector is displayed below its eigenvalue.\n"
            "Eigenvalues with negative imaginary part are not displayed.\n"
            "\n"
            "     1.   + i(     2.  )      5.   \n"
            "\n"
            "     1.   + i(     2.  )      9.   \n"
            "     3.   + i(     4.  )      8.   \n"
            "     5.   + i(     6.  )      7.   \n");
}

// A selection of columns 2-3 of a 4 x 4 source: the block has 4 rows, 2
// vector columns, and the eigenvalues of stored columns 2 and 3 in its
// rows 1 and 2; rows beyond them are never read.
TEST_F(EigenDisplayTest, TallSelectionReadsEigenvaluesFromItsFirstRows) {
  Put(600, 4, 4, {1, 2, 3, 4,
                  5, 6, 7, -4,
                  9, 10, 1e30f, 1e30f,
                  13, 14, 1e30f, 1e30f});
  EXPECT_EQ(Show(600, 4, 2, MatrixKind::Eigenvectors),
            "\n"
            "Each eigenvector is displayed below its eigenvalue.\n"
            "Eigenvalues with negative imaginary part are not displayed.\n"
            "\n"
            "     3.   + i(     4.  ) \n"
            "\n"
            "     1.   + i(     2.  ) \n"
            "     5.   + i(     6.  ) \n"
            "     9.   + i(    10.  ) \n"
            "    13.   + i(    14.  ) \n");
}

// Above four decimal places every number takes 16 characters while the
// fitting reserves 13, so lines run past the screen width.
TEST_F(MatrixDisplayTest, FiveDecimalsOverrunTheScreenWidth) {
  SetDecimalPlaces(5, 100000.0f);
  Put(1, 1, 6, {1.5f, -2, 0, 3, 4, 5});
  const std::string text = Show(1, 1, 6, MatrixKind::Plain);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(text.substr(0, 1 + Warning(1, 5).size()), "\n" + Warning(1, 5));
  EXPECT_EQ(lines[4],
            " 1.500000000E+00 -2.000000000E+00  0.000000000E+00 "
            " 3.000000000E+00  4.000000000E+00");
  EXPECT_EQ(lines[4].size(), 84u);

  // The eigen layout takes the real column (13 < 46, 46 - 14 left) and
  // then the pair only while 2 x 13 + 6 < what is left; the lines are
  // 17 + 39 = 56 characters wide, the fitting having reserved 14 + 33.
  Put(300, 3, 5, {1, 4, 7, 2, 0,
                  2, 5, 8, 1, 1,
                  3, 6, 9, 1, -1});
  s.settings.screenWidth = 46;  // 46 - 14 = 32: the pair no longer fits
  std::vector<std::string> eigen = Lines(Show(300, 3, 3, MatrixKind::Eigenvectors));
  ASSERT_EQ(eigen.size(), 1u + 3u + 2u + 2u + 3u);
  EXPECT_EQ(eigen[1], Lines(Warning(3, 1))[0]);
  EXPECT_EQ(eigen[6], " 2.000000000E+00 ");
  s.settings.screenWidth = 47;
  eigen = Lines(Show(300, 3, 3, MatrixKind::Eigenvectors));
  ASSERT_EQ(eigen.size(), 1u + 3u + 2u + 3u);
  EXPECT_EQ(eigen[4],
            " 2.000000000E+00  1.000000000E+00 + i( 1.000000000E+00) ");
  EXPECT_EQ(eigen[4].size(), 56u);
  EXPECT_EQ(eigen[6],
            " 1.000000000E+00  4.000000000E+00 + i( 7.000000000E+00) ");
}

// Only a workspace file edited by hand can put the member with negative
// imaginary part first; the column is then shown on its own instead of
// the fitting waiting for ever on a pair that never opens.
TEST_F(EigenDisplayTest, LoneNegativeMemberIsShownAsOneColumn) {
  Put(700, 2, 4, {1, 2, 3, -1,
                  4, 5, 6, 0});
  EXPECT_EQ(Show(700, 2, 2, MatrixKind::Eigenvectors),
            "\n"
            "Each eigenvector is displayed below its eigenvalue.\n"
            "Eigenvalues with negative imaginary part are not displayed.\n"
            "\n"
            "     3.        6.   \n"
            "\n"
            "     1.        2.   \n"
            "     4.        5.   \n");
}

TEST_F(MatrixDisplayTest, NegativeZeroIsShownAsZero) {
  Put(1, 1, 2, {-0.0f, -1e-20f});
  EXPECT_EQ(Show(1, 1, 2, MatrixKind::Plain), "\n     0.        0.  \n");
}

// The name with the ranges of its argument when only a part of the stored
// matrix is selected.
class WriteMatrixNameTest : public MatrixDisplayTest {
 protected:
  std::string Name(const MatrixName& name, int argumentIndex) {
    ClearOutput();
    WriteMatrixName(s, name, argumentIndex);
    return Output();
  }

  void Select(int index, MatrixHeader* h, int r1, int r2, int c1, int c2) {
    ArgumentRecord& r = s.command.argument[index];
    r = ArgumentRecord{};
    r.kind = RecordKind::Matrix;
    r.header = h;
    r.firstRow = static_cast<Int16>(r1);
    r.lastRow = static_cast<Int16>(r2);
    r.firstCol = static_cast<Int16>(c1);
    r.lastCol = static_cast<Int16>(c2);
  }
};

TEST_F(WriteMatrixNameTest, RangesOnlyForAProperPart) {
  MatrixHeader* a = CreateNamedMatrix(s, 3, 4, 0, MatrixName("ABCDEFGHIJ"));
  ASSERT_NE(a, nullptr);
  s.command.code = 11;  // Display
  struct Case {
    int r1, r2, c1, c2;
    const char* written;
  };
  const Case cases[] = {
      {1, 3, 1, 4, "ABCDEFGHIJ"},
      {2, 3, 1, 4, "ABCDEFGHIJ(2-3,1-4)"},
      {1, 2, 1, 4, "ABCDEFGHIJ(1-2,1-4)"},
      {1, 3, 2, 4, "ABCDEFGHIJ(1-3,2-4)"},
      {1, 3, 1, 3, "ABCDEFGHIJ(1-3,1-3)"},
      {3, 3, 4, 4, "ABCDEFGHIJ(3-3,4-4)"},
  };
  for (const Case& c : cases) {
    Select(2, a, c.r1, c.r2, c.c1, c.c2);
    EXPECT_EQ(Name(a->name, 2), c.written);
    EXPECT_EQ(Name(a->name, 0), "ABCDEFGHIJ");
  }
}

TEST_F(WriteMatrixNameTest, TrailingBlanksAreDropped) {
  EXPECT_EQ(Name(MatrixName("B1"), 0), "B1");
}

TEST_F(WriteMatrixNameTest, NoRangesForDeleteDescribeAndRename) {
  MatrixHeader* a = CreateNamedMatrix(s, 3, 3, 0, MatrixName("A"));
  ASSERT_NE(a, nullptr);
  Select(1, a, 2, 3, 1, 3);
  for (int code : {9, 10, 29}) {
    s.command.code = static_cast<std::uint8_t>(code);
    EXPECT_EQ(Name(a->name, 1), "A");
  }
  s.command.code = 41;  // Invert
  EXPECT_EQ(Name(a->name, 1), "A(2-3,1-3)");
}

// An eigenvector matrix is stored with two columns more than can be
// selected, so even its whole selection shows ranges.
TEST_F(WriteMatrixNameTest, WholeEigenvectorMatrixShowsItsRanges) {
  MatrixHeader* e = CreateNamedMatrix(s, 3, 5, 0, MatrixName("E"));
  ASSERT_NE(e, nullptr);
  e->kind = MatrixKind::Eigenvectors;
  s.command.code = 11;
  Select(1, e, 1, 3, 1, 3);
  EXPECT_EQ(Name(e->name, 1), "E(1-3,1-3)");
}

}  // namespace
}  // namespace quelmar
