// Readers of the text other programs exchange matrices in: CSV and its
// relatives (one row a line), and Matrix Market array and coordinate files.
// They read a file a line at a time and hold only what the matrix needs,
// whatever the file's size, and never touch the workspace, so that a
// faulty file is refused before anything is written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quelmar {

class TextFile;

// The most entries an imported matrix may have: what the pool holds. A
// file is refused as soon as it holds more, at the line where it does.
constexpr std::size_t kMostImportedEntries = 4096;

// The longest line, its line end not counted, of a file read (comment
// lines too): far more than anything Save or --export writes (a row of
// 4096 entries takes about 70 KB), so that only a file that is no matrix
// is refused for it, with the line's number.
constexpr std::size_t kLongestImportedLine = std::size_t{1} << 20;

struct ImportedMatrix {
  int rows = 0;
  int cols = 0;
  std::vector<float> entries;  // row by row, rows * cols of them, all finite
  std::vector<std::string> columnNames;  // from a header line, else empty
  std::vector<std::string> rowNames;     // from a first column of text, else empty
};

// Either a matrix or the reason (one line, no file name) it was refused.
struct ImportResult {
  bool ok = false;
  ImportedMatrix matrix;
  std::string error;
};

// The nearest single-precision value of a whole C-locale decimal text
// ("1e3", "-0.5", ".5", "+2"); false for anything else, with why in
// error. A value too small for single precision becomes a zero of its
// sign; one too large, "inf" and "nan" are refused.
bool ParseImportedNumber(std::string_view text, float& value, std::string& error);

// One row a line. A UTF-8 byte-order mark is dropped; lines that are blank
// or whose first non-blank character is "#" are skipped. Fields may be in
// double quotes (RFC 4180, within one line). A first line "sep=X" names
// the separator; else it is the first of ";" tab "," that splits every
// line into the same number, at least 2, of fields, else runs of blanks
// and tabs. A separator ending the first line closes every line's last
// field. With ";" or tab a number may have a decimal comma. The first line
// is a header only when a field of it is text over a column of number-like
// fields below; a first column all of text gives row names.
ImportResult ReadCsvText(std::string_view text);

// A file whose first line begins "%%MatrixMarket" (keywords in any case):
// "matrix", then "array" or "coordinate", "real" or "integer", and
// "general", "symmetric" or "skew-symmetric". Lines beginning with "%" and
// blank lines are skipped before and among the data.
ImportResult ReadMatrixMarketText(std::string_view text);

// Matrix Market when the text begins with "%%", else CSV.
ImportResult ReadExchangeText(std::string_view text);

// The same readers on a file, read from where it stands to the end or to
// the line that is refused; a file that cannot be read to there is
// refused as "cannot be read".
ImportResult ReadCsvFile(TextFile& file);
ImportResult ReadMatrixMarketFile(TextFile& file);
ImportResult ReadExchangeFile(TextFile& file);

}  // namespace quelmar
