// Pictures of matrices as SVG text: a heat map of the entries, and for a
// Diagonalize result its eigenvalues in the complex plane beside it. The
// same input always gives the same bytes, and the picture stays within
// about 1200 x 1200 units whatever the size of the matrix.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "base/workspace_types.hpp"

namespace quelmar {

// What a picture is drawn from, wherever the matrix lives.
struct PictureMatrix {
  std::string name;  // as the title shows it: a matrix name or a file name
  int rows = 0;
  int cols = 0;
  std::vector<Real> entries;  // row by row, rows x cols of them, any values
  // A Diagonalize result: rows x (rows + 2), the eigenvector columns, then
  // the real and the imaginary parts of the eigenvalues. Any other shape
  // is drawn as a plain matrix.
  bool eigenvectors = false;
  std::string sourceName;  // the matrix whose eigenvectors these are
};

// A complete SVG document, UTF-8.
std::string MatrixPictureSvg(const PictureMatrix& matrix);

// A stored matrix of the workspace, by its header or by its name (as
// stored, upper case); no picture for a name that is not stored.
std::string MatrixPicture(const Workspace& ws, const MatrixHeader& header);
std::optional<std::string> MatrixPicture(const Workspace& ws, std::string_view name);

}  // namespace quelmar
