#include "workspace/matrix_display.hpp"

#include <ostream>

#include "base/command_table.hpp"
#include "base/session.hpp"
#include "workspace/number_format.hpp"

namespace quelmar {

void WriteMatrixName(Session& s, const MatrixName& name, int argumentIndex) {
  std::ostream& out = s.out();
  out << name.Trimmed();
  const int code = s.command.code;
  if (argumentIndex <= 0 || code == kDelete || code == kDescribe ||
      code == kRename) {
    return;
  }
  const ArgumentRecord& r = s.command.argument[argumentIndex];
  if (r.kind != RecordKind::Matrix || r.header == nullptr) return;
  const MatrixHeader& h = *r.header;
  if (r.firstRow > 1 || r.firstCol > 1 || r.lastRow < h.rows ||
      r.lastCol < h.cols) {
    out << '(' << r.firstRow << '-' << r.lastRow << ',' << r.firstCol << '-'
        << r.lastCol << ')';
  }
}

namespace {

// The block being displayed: element (i, j), 1-based, column-major.
struct Block {
  const EntryPool& pool;
  int start;
  int nrows;

  Real At(int i, int j) const {
    return pool[ElementPosition(start, i, j, nrows)];
  }
};

// Written whenever rows or columns are cut, whatever the warning setting:
// otherwise a cut display would pass for the whole matrix.
void WriteCutWarning(std::ostream& out, int maxRows, int maxCols) {
  out << "WARNING:  Only the first " << maxRows << " rows and " << maxCols
      << " columns of this matrix" << " fit on the screen.\n"
      << "          Use subscript expressions to display"
      << " other submatrices of interest.\n"
      << '\n';
}

void DisplayPlain(Session& s, const Block& b, int ncols, int firstRow,
                  int firstCol, bool reduced) {
  std::ostream& out = s.out();
  const SessionSettings& set = s.settings;
  int maxCols = set.screenWidth / (set.fieldWidth + 1);
  if (maxCols > ncols) maxCols = ncols;
  int maxRows = set.screenHeight - 5;
  if (maxRows > b.nrows) maxRows = b.nrows;
  if (maxCols < ncols || b.nrows > maxRows) {
    WriteCutWarning(out, maxRows, maxCols);
  }
  ScreenLine line(s);
  for (int r = 1; r <= maxRows; ++r) {
    for (int c = 1; c <= maxCols; ++c) {
      if (c > 1) line.Char(' ');
      if (reduced && firstRow + r > firstCol + c) {
        line.Blanks(set.fieldWidth);
      } else {
        line.Number(b.At(r, c));
      }
    }
    line.EndLine();
  }
}

// The class of eigenvalue c by its imaginary part: 0 real, 1 the member
// of a complex pair with positive imaginary part, -1 the other member.
int EigenvalueClass(const Block& b, int ncols, int c) {
  const Real imaginary = b.At(c, ncols + 2);
  if (imaginary == 0.0f) return 0;
  return imaginary > 0.0f ? 1 : -1;
}

// Only a class 1 column opens a pair. A class -1 column always follows
// its partner in data made by the eigenvalue commands; should one stand
// first (a hand-made workspace file), it is shown as a single column
// rather than being skipped or looping for ever.
bool OpensPair(const Block& b, int ncols, int c) {
  return EigenvalueClass(b, ncols, c) == 1;
}

void DisplayEigen(Session& s, const Block& b, int ncols) {
  std::ostream& out = s.out();
  const SessionSettings& set = s.settings;
  const int width = set.fieldWidth;
  int maxRows = set.screenHeight - 10;
  if (maxRows > b.nrows) maxRows = b.nrows;

  int avail = set.screenWidth;
  int c = 1;
  while (c <= ncols && avail > 0) {
    if (!OpensPair(b, ncols, c)) {
      if (width < avail) {
        c += 1;
        avail -= width + 1;
      } else {
        avail = 0;
      }
    } else if (2 * width + 6 < avail) {
      c += 2;
      avail -= 2 * width + 7;
    } else {
      avail = 0;
    }
  }
  const int maxCols = c - 1;

  if (maxCols < ncols || b.nrows > maxRows) {
    WriteCutWarning(out, maxRows, maxCols);
  }
  out << "Each eigenvector is displayed below its eigenvalue.\n";
  bool anyComplex = false;
  for (int k = 1; k <= maxCols && k <= ncols; ++k) {
    if (EigenvalueClass(b, ncols, k) != 0) anyComplex = true;
  }
  if (anyComplex) {
    out << "Eigenvalues with negative imaginary part are not displayed.\n";
  }
  out << '\n';

  // One line through the displayed columns; value(k, part) gives the
  // number of column k, part 0 the real and 1 the imaginary one.
  ScreenLine line(s);
  auto writeLine = [&](auto value) {
    int k = 1;
    while (k <= maxCols) {
      line.Number(value(k, 0));
      if (OpensPair(b, ncols, k)) {
        line.Text(" + i(");
        line.Number(value(k, 1));
        line.Text(") ");
        k += 2;
      } else {
        line.Char(' ');
        k += 1;
      }
    }
    line.EndLine();
  };

  writeLine([&](int k, int part) { return b.At(k, ncols + 1 + part); });
  line.EndLine();
  for (int r = 1; r <= maxRows; ++r) {
    writeLine([&](int k, int part) { return b.At(r, k + part); });
  }
}

}  // namespace

void DisplayMatrix(Session& s, Int16 start, Int16 nrows, Int16 ncols,
                   Int16 firstRow, Int16 firstCol, MatrixKind kind) {
  s.out() << '\n';
  const Block block{s.workspace.pool, start, nrows};
  if (kind == MatrixKind::Eigenvectors) {
    DisplayEigen(s, block, ncols);
  } else {
    DisplayPlain(s, block, ncols, firstRow, firstCol,
                 kind == MatrixKind::Reduced);
  }
}

}  // namespace quelmar
