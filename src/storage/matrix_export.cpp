#include "storage/matrix_export.hpp"

#include <cmath>

#include "base/float_text.hpp"

namespace quelmar {

std::string FormatExportValue(Real value) {
  // The shortest text that reads back exactly, never in a locale's form,
  // so a decimal comma can never slip into a CSV file.
  return ShortestFloatText(value);
}

std::string CsvText(int rows, int cols, const std::vector<Real>& entries) {
  std::string text;
  if (rows == 0 || cols == 0) return text;
  std::size_t next = 0;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      if (j > 0) text += ',';
      text += FormatExportValue(entries[next++]);
    }
    text += '\n';
  }
  return text;
}

std::string MatrixMarketText(int rows, int cols, const std::vector<Real>& entries) {
  std::string text = "%%MatrixMarket matrix array real general\n";
  text += std::to_string(rows) + ' ' + std::to_string(cols) + '\n';
  // The file holds the rows one after another; the format wants columns.
  const auto r = static_cast<std::size_t>(rows);
  const auto c = static_cast<std::size_t>(cols);
  for (std::size_t j = 0; j < c; ++j) {
    for (std::size_t i = 0; i < r; ++i) text += FormatExportValue(entries[i * c + j]) + '\n';
  }
  return text;
}

std::optional<std::size_t> FirstNonFinite(const std::vector<Real>& entries) {
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (!std::isfinite(entries[k])) return k;
  }
  return std::nullopt;
}

}  // namespace quelmar
