// Showing matrices: their names with the selected ranges, and their
// entries fitted to the screen.
#pragma once

#include "base/types.hpp"

namespace quelmar {

struct Session;

// Writes the name without trailing blanks; when argumentIndex > 0 and that
// argument selects a proper part of its stored matrix, adds the ranges
// "(firstRow-lastRow,firstCol-lastCol)". Not for Delete, Describe, Rename.
void WriteMatrixName(Session& s, const MatrixName& name, int argumentIndex);

// Writes an empty line, then the leading rows and columns of the
// column-major block at pool position start (lda = nrows) that fit the
// screen, after a warning when some are cut off. No title, no row or
// column numbers; no paging.
//
// kind selects the layout:
// - Plain: one line per row, numbers separated by one blank.
// - Reduced: as Plain, with blanks where the element lies below the
//   diagonal of the stored matrix; firstRow and firstCol are the stored
//   row and column of the block's element (1, 1) (0 and 0 for a whole
//   matrix do as well as 1 and 1).
// - Eigenvectors: the block has ncols + 2 columns; in row k, columns
//   ncols + 1 and ncols + 2 hold the eigenvalue of column k. One line of
//   eigenvalues, then the vectors below them; a complex pair shows only
//   the eigenvalue with positive imaginary part, as a + i(b). The caller
//   keeps ncols <= nrows and never cuts a pair.
void DisplayMatrix(Session& s, Int16 start, Int16 nrows, Int16 ncols,
                   Int16 firstRow, Int16 firstCol, MatrixKind kind);

}  // namespace quelmar
