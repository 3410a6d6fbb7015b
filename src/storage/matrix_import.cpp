/*
 * Turns the text of a CSV or Matrix Market file into a matrix of floats held row by row, or into a
 * one-line reason for refusing it. ReadExchangeText picks the reader by the first two characters.
 * Both readers cut the text into numbered lines, drop blank and comment lines, check the size
 * against the entry limit and then parse each field through ParseImportedNumber. Lines and fields
 * are views into the caller's text, which must outlive the call; column names and error messages
 * are copied out. The first problem ends the reading, and no partly filled matrix is returned.
 */
#include "storage/matrix_import.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

namespace quelmar {
namespace {

// The CR is included so that a stray one at the end of a field is trimmed like a blank.
constexpr std::string_view kBlanks = " \t\v\f\r";

// The number stays with the text because both readers filter out blank and comment lines before
// they parse, and messages must still name the place in the file.
struct Line {
  int number;  // from 1, as an editor counts them
  std::string_view text;
};

// When a non-blank exists, find_last_not_of must find one too, so the length below cannot wrap;
// text of blanks alone returns early.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Every line with its number, a CR before the LF dropped.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  int number = 0;
  // A final LF leaves the text empty and ends the loop, so "1\n2\n" gives two lines and not a
  // third empty one. Empty lines in the middle are kept, which keeps the numbering true.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({++number, line});
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Splits at each separator and trims every field. One trailing separator is dropped, so "1, 2,"
// gives "1" and "2", while "1,,2" keeps its empty middle field, which the number parser then
// refuses. The result has at least one field, even for empty text.
std::vector<std::string_view> SplitOn(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  text = Trim(text);
  if (!text.empty() && text.back() == separator) text.remove_suffix(1);
  while (true) {
    const std::size_t end = text.find(separator);
    fields.push_back(Trim(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return fields;
}

std::vector<std::string_view> SplitOnBlanks(std::string_view text) {
  std::vector<std::string_view> fields;
  while (true) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) break;
    text.remove_prefix(first);
    // The last field has no blank after it; min turns npos into the remaining length, since
    // remove_prefix must not go past the end.
    const std::size_t end = std::min(text.find_first_of(kBlanks), text.size());
    fields.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return fields;
}

std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;  // a runaway field stays one short line
  std::string shown(text.substr(0, kShown));
  if (text.size() > kShown) shown += "...";
  return "\"" + shown + "\"";
}

std::string AtLine(int number) { return "line " + std::to_string(number) + ": "; }

// The matrix of a refused result stays default-constructed; callers must look at ok first.
ImportResult Refuse(std::string error) {
  ImportResult result;
  result.error = std::move(error);
  return result;
}

ImportResult Accept(ImportedMatrix matrix) {
  ImportResult result;
  result.ok = true;
  result.matrix = std::move(matrix);
  return result;
}

std::string TooLarge(std::uint64_t entries) {
  return "a matrix of " + std::to_string(entries) + " entries does not fit the workspace (" +
         std::to_string(kMostImportedEntries) + " at most)";
}

// Used to tell a header from data; the parser's message is dropped because a field that is no
// number is no error there.
bool IsNumber(std::string_view text) {
  float ignored = 0;
  std::string error;
  return ParseImportedNumber(text, ignored, error);
}

// --- CSV ---------------------------------------------------------------

using Fields = std::vector<std::vector<std::string_view>>;

// The fields of every line under the sniffing rule of the header.
Fields SplitRows(const std::vector<Line>& lines) {
  // First choice: the separator that cuts every line into the same number of fields, at least two.
  // For "1;2" and "3;4" the comma gives one field per line and is passed over, then the semicolon
  // gives two and wins. Comma is tried first, so it wins when several fit. The lines must not be
  // empty, since rows.front() is read.
  for (const char separator : {',', ';', '\t'}) {
    Fields rows;
    for (const Line& line : lines) rows.push_back(SplitOn(line.text, separator));
    const std::size_t width = rows.front().size();
    if (width >= 2 && std::all_of(rows.begin(), rows.end(),
                                  [width](const auto& row) { return row.size() == width; })) {
      return rows;
    }
  }
  // Rows that differ in length are ragged, not a sign of another separator.
  for (const char separator : {',', ';', '\t'}) {
    // No separator fits evenly, so the first one that occurs in any line is taken. ReadCsvText
    // then finds the row of wrong length and names its line. This also serves a single column with
    // trailing commas, whose rows have one field each.
    if (std::any_of(lines.begin(), lines.end(), [separator](const Line& line) {
          return line.text.find(separator) != std::string_view::npos;
        })) {
      Fields rows;
      for (const Line& line : lines) rows.push_back(SplitOn(line.text, separator));
      return rows;
    }
  }
  Fields rows;
  for (const Line& line : lines) rows.push_back(SplitOnBlanks(line.text));
  return rows;
}

// Removes one pair of enclosing double quotes; quotes inside the name stay as they are. The length
// test keeps a lone quote character from being taken as both ends.
std::string ColumnName(std::string_view field) {
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    field = field.substr(1, field.size() - 2);
  }
  return std::string(field);
}

}  // namespace

// The whole text must be one number: "1e" is refused because from_chars stops after the "1". On
// failure value is left alone and error is set; on success error is left alone.
bool ParseImportedNumber(std::string_view text, float& value, std::string& error) {
  std::string_view digits = text;
  // from_chars takes a leading minus but no plus, so the plus is removed here.
  const bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  // Only the decimal form: from_chars would also take "inf" and "nan",
  // and a "-" after the "+".
  const bool decimal =
      !digits.empty() && !(plus && digits.front() == '-') &&
      digits.find_first_not_of("0123456789.eE+-") == std::string_view::npos;
  float parsed = 0;
  const auto [end, status] =
      decimal ? std::from_chars(digits.data(), digits.data() + digits.size(), parsed)
              : std::from_chars_result{digits.data(), std::errc::invalid_argument};
  // Checked before the range, so that text with something left over is reported as no number,
  // whatever its size.
  if (status == std::errc::invalid_argument || end != digits.data() + digits.size()) {
    const std::string lower = [&] {
      std::string s(Trim(text));
      std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
      return s;
    }();
    const bool word = lower.find("inf") != std::string::npos || lower.find("nan") != std::string::npos;
    error = Quoted(text) + (word ? " is not a finite number" : " is not a number");
    return false;
  }
  if (status == std::errc::result_out_of_range) {
    // from_chars tells overflow and underflow alike; strtod tells which.
    const std::string copy(digits);
    const double wide = std::strtod(copy.c_str(), nullptr);
    // A value that float cannot hold is either huge or tiny, so 1 separates the two cases: 1E39 is
    // refused, while 1E-50 becomes zero and -1E-50 negative zero.
    if (std::fabs(wide) >= 1) {
      error = Quoted(text) + " is outside the single-precision range";
      return false;
    }
    parsed = std::signbit(wide) ? -0.0f : 0.0f;
  }
  value = parsed;
  return true;
}

ImportResult ReadCsvText(std::string_view text) {
  std::vector<Line> lines;
  for (const Line& line : SplitLines(text)) {
    const std::string_view trimmed = Trim(line.text);
    if (!trimmed.empty() && trimmed.front() != '#') lines.push_back(line);
  }
  if (lines.empty()) return Refuse("no numbers found");
  // rows[i] comes from lines[i]; the messages below rely on the two sharing their index.
  const Fields rows = SplitRows(lines);

  ImportedMatrix matrix;
  std::size_t first = 0;
  // One field that is no number makes the first line a header. A file of a single line is always
  // data, so "a,b" alone is refused as not a number rather than read as a matrix without rows.
  const bool header = lines.size() > 1 && !std::all_of(rows[0].begin(), rows[0].end(), IsNumber);
  if (header) {
    for (const std::string_view field : rows[0]) matrix.columnNames.push_back(ColumnName(field));
    first = 1;
  }
  // The first data row sets the width that the header and all later rows must match. A header
  // exists only with a second line present, so rows[first] is in range.
  const std::size_t width = rows[first].size();
  const std::size_t height = rows.size() - first;
  if (header && rows[0].size() != width) {
    return Refuse(AtLine(lines[0].number) + std::to_string(rows[0].size()) +
                  " column names where line " + std::to_string(lines[1].number) + " has " +
                  std::to_string(width) + " entries");
  }
  // The size is refused before any entry is parsed; the product is the true entry count once the
  // loop below has found every row equally wide.
  if (width * height > kMostImportedEntries) return Refuse(TooLarge(width * height));
  for (std::size_t i = first; i < rows.size(); ++i) {
    if (rows[i].size() != width) {
      return Refuse(AtLine(lines[i].number) + std::to_string(rows[i].size()) +
                    " entries where line " + std::to_string(lines[first].number) + " has " +
                    std::to_string(width));
    }
    for (const std::string_view field : rows[i]) {
      float value = 0;
      std::string error;
      if (!ParseImportedNumber(field, value, error)) return Refuse(AtLine(lines[i].number) + error);
      matrix.entries.push_back(value);
    }
  }
  matrix.rows = static_cast<int>(height);
  matrix.cols = static_cast<int>(width);
  return Accept(std::move(matrix));
}

namespace {

// --- Matrix Market ------------------------------------------------------

enum class Symmetry : std::uint8_t { General, Symmetric, SkewSymmetric };

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return lower;
}

// The bound is the largest 16-bit signed value, as the writer of matrix files casts both counts to
// Int16. It also keeps the product of two counts far inside 64 bits. from_chars takes no sign for
// an unsigned type, so "-1" and "+3" fail.
bool ParseCount(std::string_view text, std::uint64_t& value) {
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  return status == std::errc() && end == text.data() + text.size() && value <= 32767;
}

// Needs no upper bound: the number is only compared with the count of entry lines and never sizes
// an allocation.
bool ParseNumberOfEntries(std::string_view text, std::uint64_t& value) {
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  return status == std::errc() && end == text.data() + text.size();
}

// Indices in the file count from 1. With a bound of 0 every index fails, so a matrix without rows
// or columns takes no entries.
bool ParseIndex(std::string_view text, std::uint64_t bound, std::uint64_t& value) {
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  return status == std::errc() && end == text.data() + text.size() && value >= 1 &&
         value <= bound;
}

// An integer field holds integers: an optional sign and digits.
bool ParseValue(std::string_view text, bool integer, float& value, std::string& error) {
  if (integer) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      error = Quoted(text) + " is not an integer";
      return false;
    }
  }
  return ParseImportedNumber(text, value, error);
}

}  // namespace

// Checks the banner, then the size line, then fills the matrix by one of two paths: array values
// in a fixed order of places, or coordinate entries that name their own place. Both write the
// mirrored element as well, so the result is always a full matrix.
ImportResult ReadMatrixMarketText(std::string_view text) {
  const std::vector<Line> all = SplitLines(text);
  // The banner is taken from the very first line, before comments are filtered, since it starts
  // with the comment character itself.
  const std::vector<std::string_view> banner =
      all.empty() ? std::vector<std::string_view>{} : SplitOnBlanks(all[0].text);
  if (banner.size() != 5 || Lower(banner[0]) != "%%matrixmarket") {
    return Refuse("line 1: not a Matrix Market banner (%%MatrixMarket matrix FORMAT FIELD SYMMETRY)");
  }
  const std::string object = Lower(banner[1]);
  const std::string format = Lower(banner[2]);
  const std::string field = Lower(banner[3]);
  const std::string symmetry = Lower(banner[4]);
  if (object != "matrix") return Refuse("line 1: Matrix Market " + Quoted(banner[1]) + " files are not supported");
  if (format != "array" && format != "coordinate") {
    return Refuse("line 1: " + Quoted(banner[2]) + " is not a Matrix Market format (array, coordinate)");
  }
  if (field == "complex" || field == "pattern") {
    return Refuse(field + " Matrix Market files are not supported");
  }
  if (field != "real" && field != "integer") {
    return Refuse("line 1: " + Quoted(banner[3]) + " is not a Matrix Market field (real, integer)");
  }
  if (symmetry == "hermitian") return Refuse("hermitian Matrix Market files are not supported");
  Symmetry kind = Symmetry::General;
  if (symmetry == "symmetric") {
    kind = Symmetry::Symmetric;
  } else if (symmetry == "skew-symmetric") {
    kind = Symmetry::SkewSymmetric;
  } else if (symmetry != "general") {
    return Refuse("line 1: " + Quoted(banner[4]) +
                  " is not a Matrix Market symmetry (general, symmetric, skew-symmetric)");
  }
  const bool coordinate = format == "coordinate";
  const bool integer = field == "integer";

  std::vector<Line> lines;
  for (std::size_t i = 1; i < all.size(); ++i) {
    const std::string_view trimmed = Trim(all[i].text);
    if (!trimmed.empty() && trimmed.front() != '%') lines.push_back(all[i]);
  }
  if (lines.empty()) return Refuse("the size line is missing");
  const std::vector<std::string_view> size = SplitOnBlanks(lines[0].text);
  std::uint64_t m = 0;
  std::uint64_t n = 0;
  std::uint64_t given = 0;
  // The number of fields is tested first, so size[2] is read only when it exists.
  const bool sized = size.size() == (coordinate ? 3U : 2U) && ParseCount(size[0], m) &&
                     ParseCount(size[1], n) && (!coordinate || ParseNumberOfEntries(size[2], given));
  if (!sized) {
    return Refuse(AtLine(lines[0].number) +
                  (coordinate ? "expected the size line ROWS COLUMNS ENTRIES"
                              : "expected the size line ROWS COLUMNS") +
                  " (rows and columns 0 to 32767)");
  }
  // Mirroring swaps row and column, which stays within the matrix only when it is square.
  if (kind != Symmetry::General && m != n) {
    return Refuse(AtLine(lines[0].number) + "a " + symmetry + " matrix must be square");
  }
  if (m * n > kMostImportedEntries) return Refuse(TooLarge(m * n));

  ImportedMatrix matrix;
  matrix.rows = static_cast<int>(m);
  matrix.cols = static_cast<int>(n);
  // The zeros are final values for whatever the file does not give: coordinate places left out and
  // the diagonal of a skew-symmetric array.
  matrix.entries.assign(m * n, 0.0f);
  // Row by row from 0: in a 2 x 3 matrix the second row's first entry is at 1 * 3 + 0 = 3.
  auto at = [&](std::uint64_t i, std::uint64_t j) -> float& { return matrix.entries[i * n + j]; };
  const float mirror = kind == Symmetry::SkewSymmetric ? -1.0f : 1.0f;

  if (!coordinate) {
    // Column by column; a symmetric matrix gives its lower triangle, a
    // skew-symmetric one the part below the diagonal.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> places;
    for (std::uint64_t j = 0; j < n; ++j) {
      // For a 3 x 3 matrix this gives 9 places when general, 6 when symmetric and 3 when
      // skew-symmetric: (1,0), (2,0), (2,1).
      const std::uint64_t top = kind == Symmetry::General ? 0 : kind == Symmetry::Symmetric ? j : j + 1;
      for (std::uint64_t i = top; i < m; ++i) places.emplace_back(i, j);
    }
    std::size_t next = 0;
    // Values are taken token by token, so they may be spread over the lines in any way. The test
    // against places.size() must come before places[next++], which would otherwise read past the
    // end.
    for (std::size_t l = 1; l < lines.size(); ++l) {
      for (const std::string_view token : SplitOnBlanks(lines[l].text)) {
        if (next == places.size()) {
          return Refuse(AtLine(lines[l].number) + "more values than the " +
                        std::to_string(places.size()) + " the size line asks for");
        }
        float value = 0;
        std::string error;
        if (!ParseValue(token, integer, value, error)) return Refuse(AtLine(lines[l].number) + error);
        const auto [i, j] = places[next++];
        at(i, j) = value;
        if (kind != Symmetry::General && i != j) at(j, i) = mirror * value;
      }
    }
    if (next != places.size()) {
      return Refuse("the file ends after " + std::to_string(next) + " of " +
                    std::to_string(places.size()) + " values");
    }
    return Accept(std::move(matrix));
  }

  // Unlike the array form, each entry needs a line of its own, so counting lines is enough to find
  // a file cut short.
  if (lines.size() - 1 != given) {
    return Refuse("the size line says " + std::to_string(given) + " entries, the file holds " +
                  std::to_string(lines.size() - 1));
  }
  // Marks the places already given. The matrix itself cannot tell, because an entry may be given
  // explicitly as zero.
  std::vector<bool> set(m * n, false);
  for (std::size_t l = 1; l < lines.size(); ++l) {
    const std::string where = AtLine(lines[l].number);
    const std::vector<std::string_view> tokens = SplitOnBlanks(lines[l].text);
    if (tokens.size() != 3) return Refuse(where + "expected ROW COLUMN VALUE");
    std::uint64_t i = 0;
    std::uint64_t j = 0;
    if (!ParseIndex(tokens[0], m, i) || !ParseIndex(tokens[1], n, j)) {
      return Refuse(where + "the index (" + std::string(tokens[0].substr(0, 20)) + ", " +
                    std::string(tokens[1].substr(0, 20)) + ") is outside the " + std::to_string(m) +
                    " x " + std::to_string(n) + " matrix");
    }
    float value = 0;
    std::string error;
    if (!ParseValue(tokens[2], integer, value, error)) return Refuse(where + error);
    // From here on the indices count from 0; ParseIndex has made sure both are at least 1, so
    // neither wraps. The message about a repeated entry adds the 1 back.
    --i;
    --j;
    if (kind == Symmetry::SkewSymmetric && i == j && value != 0) {
      return Refuse(where + "a skew-symmetric matrix has a zero diagonal");
    }
    // The mirrored place is looked up only for square kinds. In a general 2 x 3 matrix, i = 0 and
    // j = 2 would give 2 * 3 + 0 = 6, past the last place 5.
    if (set[i * n + j] || (kind != Symmetry::General && set[j * n + i])) {
      return Refuse(where + "the entry (" + std::to_string(i + 1) + ", " + std::to_string(j + 1) +
                    ") is given twice");
    }
    set[i * n + j] = true;
    at(i, j) = value;
    // Either triangle may be given, but not both: marking the mirrored place makes (1, 2) after
    // (2, 1) a repeat.
    if (kind != Symmetry::General && i != j) {
      set[j * n + i] = true;
      at(j, i) = mirror * value;
    }
  }
  return Accept(std::move(matrix));
}

// Text that starts with "%%" goes to the Matrix Market reader for good; a faulty banner is refused
// there and not tried again as CSV.
ImportResult ReadExchangeText(std::string_view text) {
  if (text.substr(0, 2) == "%%") return ReadMatrixMarketText(text);
  return ReadCsvText(text);
}

}  // namespace quelmar
