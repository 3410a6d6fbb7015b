// The text of a matrix for other programs: comma-separated values and the
// Matrix Market array format. Each value has the fewest digits that read
// back as the same single-precision value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/types.hpp"

namespace quelmar {

// The fewest significant digits that read back as the same single-
// precision value (0.1, not 0.100000001), in the shorter of fixed and
// exponent form, in the C locale; negative zero keeps its sign ("-0"), so
// that it too comes back bit for bit.
std::string FormatExportValue(Real value);

// The entries are given row by row, rows x cols of them, all finite.
// CSV: one line per row, the values separated by commas, each line ended
// by "\n"; a matrix without entries is an empty text.
std::string CsvText(int rows, int cols, const std::vector<Real>& entries);
// Matrix Market: the header line, the size line "rows cols", then every
// value on a line of its own, column by column.
std::string MatrixMarketText(int rows, int cols, const std::vector<Real>& entries);

// The place (row by row, from 0) of the first entry that is an infinity
// or NaN, which neither format can carry so that every reader agrees.
std::optional<std::size_t> FirstNonFinite(const std::vector<Real>& entries);

}  // namespace quelmar
