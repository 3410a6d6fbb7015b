/*
 * Finds where a subscript ends and turns it into checked row and column ranges. DelimitSubscript
 * tidies or closes the text in the line buffer and returns the column of the closing parenthesis,
 * which ReadSubscript expects as its b. The numbers pass through ParseRange and ParseInteger; the
 * error flag has to be tested after them, because 0 comes back both for an empty part and for a
 * refused one.
 */
#include "interpreter/submatrix.hpp"

#include "base/console_line.hpp"
#include "base/error_report.hpp"
#include "base/session.hpp"
#include "workspace/session_store.hpp"

namespace quelmar {

void SqueezeBlanks(CommandLineBuffer& line, int lo, int& hi) {
  int to = lo;
  for (int from = lo; from <= hi; ++from) {
    // to never passes from, so no character is overwritten before it is read. The text ( 1, 2 )
    // shrinks from 8 columns to 5, and hi drops by 3.
    if (line[from] != ' ') line[to++] = line[from];
  }
  for (int i = to; i <= hi; ++i) line[i] = ' ';
  hi = to - 1;
}

int DelimitSubscript(Session& s, int start, int e, int q, int last) {
  const int c = FindChar(s.command.line, q + 1, last, ')');
  const int o = FindChar(s.command.line, q + 1, last, '(');
  // An opening parenthesis ahead of the closing one means that the latter ends a later subscript,
  // as in A(2 B(3).
  if (c > 0 && (o == 0 || o > c)) {
    int end = c;
    SqueezeBlanks(s.command.line, start, end);
    return end;
  }
  // The spare column 81 lets a word that ends in column 80 be closed.
  s.command.line[e + 1] = ')';
  return e + 1;
}

int ParseInteger(Session& s, int lo, int hi) {
  if (hi < lo) return 0;
  // Four digits at most keep the value at 9999 or below, which fits the Int16 it is cast to.
  if (hi - lo >= 4) {
    ReportError(s, 22, lo, hi);
    return 0;
  }
  int value = 0;
  for (int i = lo; i <= hi; ++i) {
    const char ch = s.command.line[i];
    if (ch < '0' || ch > '9') {
      ReportError(s, 22, lo, hi);
      return 0;
    }
    value = value * 10 + (ch - '0');
  }
  return value;
}

namespace {

void ParseRange(Session& s, int lo, int hi, Int16& from, Int16& to) {
  const int d = FindChar(s.command.line, lo, hi, '-');
  if (d == 0) {
    from = static_cast<Int16>(ParseInteger(s, lo, hi));
    if (!s.command.errorFlag) to = from;
  } else {
    from = static_cast<Int16>(ParseInteger(s, lo, d - 1));
    if (!s.command.errorFlag) to = static_cast<Int16>(ParseInteger(s, d + 1, hi));
  }
}

}  // namespace

void ReadSubscript(Session& s, ArgumentRecord& r, int a, int b) {
  const MatrixHeader& h = *r.header;
  const bool eigen = h.kind == MatrixKind::Eigenvectors;
  // Only the eigenvector columns of an eigenvector matrix are selectable;
  // its two eigenvalue columns never are.
  const int selectableCols = eigen ? h.rows : h.cols;
  r.firstRow = 1;
  r.lastRow = h.rows;
  r.firstCol = 1;
  r.lastCol = static_cast<Int16>(selectableCols);
  const int q = FindChar(s.command.line, a + 1, b, '(');
  if (q > 0) {
    const int c = FindChar(s.command.line, q + 1, b, ',');
    if (c == 0 && h.rows > 1 && h.cols > 1) {
      ReportError(s, 24, q + 1, b);
      return;
    }
    // An empty part keeps the full range set above, so (,2) is column 2 in all rows.
    if (c > q + 1) ParseRange(s, q + 1, c - 1, r.firstRow, r.lastRow);
    if (!s.command.errorFlag && c == 0 && h.cols == 1) {
      ParseRange(s, q + 1, b - 1, r.firstRow, r.lastRow);
    }
    if (!s.command.errorFlag && c > 0 && c + 1 < b) {
      ParseRange(s, c + 1, b - 1, r.firstCol, r.lastCol);
    }
    // A 1 by 1 matrix passes here as well as above, so (1) sets both ranges.
    if (!s.command.errorFlag && c == 0 && h.rows == 1) {
      ParseRange(s, q + 1, b - 1, r.firstCol, r.lastCol);
    }
    if (s.command.errorFlag) return;
    if (r.lastRow < r.firstRow || r.firstCol > r.lastCol) {
      ReportError(s, 26, q + 1, b - 1);
      return;
    }
    // No range runs backwards by now, so one bound at each end is enough. An empty side of a dash
    // was read as 0: (-3) is refused here, (2-) by the test before.
    if (r.firstRow == 0 || r.lastRow > h.rows || r.firstCol == 0 ||
        r.lastCol > selectableCols) {
      ReportError(s, 25, q + 1, b - 1);
      return;
    }
  }
  if (eigen) SelectEigenvectorColumns(s.workspace, r);
  r.rowCount = static_cast<Int16>(r.lastRow - r.firstRow + 1);
  r.colCount = static_cast<Int16>(r.lastCol - r.firstCol + 1);
}

}  // namespace quelmar
