#include "storage/matrix_import.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "storage/file_layer.hpp"

namespace quelmar {
namespace {

constexpr std::string_view kBlanks = " \t\v\f\r";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;  // a runaway field stays one short line
  std::string shown(text.substr(0, kShown));
  if (text.size() > kShown) shown += "...";
  return "\"" + shown + "\"";
}

std::string AtLine(std::uint64_t number) { return "line " + std::to_string(number) + ": "; }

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

// Where the reading stops: the file already holds more than any matrix.
std::string Beyond(std::uint64_t line) {
  return AtLine(line) + "more than the " + std::to_string(kMostImportedEntries) +
         " entries the workspace holds";
}

// --- Lines ---------------------------------------------------------------

// The lines of a file one at a time, numbered from 1 as an editor counts
// them, each held only until the next is read. A line longer than
// kLongestImportedLine and a failed read end them with a refusal.
class LineSource {
 public:
  explicit LineSource(TextFile& file) : file_(file) {}

  // The next line into text(); false at the end of the file and when the
  // line cannot be taken (then refused() tells so).
  bool Next() {
    if (again_) {
      again_ = false;
      return true;
    }
    switch (ReadFileLineUpTo(file_, text_, kLongestImportedLine)) {
      case ReadOutcome::Done: ++number_; return true;
      case ReadOutcome::FileEnded: return false;
      case ReadOutcome::Illegal:
        error_ = AtLine(++number_) + "the line is longer than " +
                 std::to_string(kLongestImportedLine) + " characters";
        return false;
      case ReadOutcome::Failed: error_ = "cannot be read"; return false;
    }
    return false;
  }
  // The line Next just gave comes once more.
  void Again() { again_ = true; }

  std::string_view text() const { return text_; }
  std::uint64_t number() const { return number_; }
  bool refused() const { return !error_.empty(); }
  ImportResult Refusal() const { return Refuse(error_); }

 private:
  TextFile& file_;
  std::string text_;
  std::uint64_t number_ = 0;
  bool again_ = false;
  std::string error_;
};

// --- Fields --------------------------------------------------------------

constexpr char kRunsOfBlanks = '\0';

// The fields of a line split at a separator (blanks around each dropped)
// or at runs of blanks, one at a time: a line may hold half a million.
// The readers split lines only through here and take them only from a
// LineSource, so another form of field or of line is taught in one place.
class FieldCursor {
 public:
  FieldCursor(std::string_view line, char separator) : separator_(separator) {
    if (separator == kRunsOfBlanks) {
      rest_ = line;
      return;
    }
    rest_ = Trim(line);
    // A separator at the end of a line closes its last field.
    if (!rest_.empty() && rest_.back() == separator) rest_.remove_suffix(1);
    more_ = true;
  }

  bool Next(std::string_view& field) {
    if (separator_ == kRunsOfBlanks) {
      const std::size_t first = rest_.find_first_not_of(kBlanks);
      if (first == std::string_view::npos) return false;
      rest_.remove_prefix(first);
      const std::size_t end = std::min(rest_.find_first_of(kBlanks), rest_.size());
      field = rest_.substr(0, end);
      rest_.remove_prefix(end);
      return true;
    }
    if (!more_) return false;
    const std::size_t end = rest_.find(separator_);
    field = Trim(rest_.substr(0, end));
    if (end == std::string_view::npos) {
      more_ = false;
    } else {
      rest_.remove_prefix(end + 1);
    }
    return true;
  }

 private:
  std::string_view rest_;
  char separator_;
  bool more_ = false;
};

std::size_t CountFields(std::string_view line, char separator) {
  FieldCursor cursor(line, separator);
  std::size_t count = 0;
  for (std::string_view field; cursor.Next(field);) ++count;
  return count;
}

// The first fields of a line split at blanks, and how many it has,
// counted up to N + 1.
template <std::size_t N>
std::size_t FirstFields(std::string_view line, std::array<std::string_view, N>& fields) {
  FieldCursor cursor(line, kRunsOfBlanks);
  std::size_t count = 0;
  for (std::string_view field; count <= N && cursor.Next(field); ++count) {
    if (count < N) fields[count] = field;
  }
  return count;
}

// --- CSV ---------------------------------------------------------------

std::string ColumnName(std::string_view field) {
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    field = field.substr(1, field.size() - 2);
  }
  return std::string(field);
}

// The file read under one way of splitting its lines. Which way the rule
// picks is known only at the end of the file, so the readings go side by
// side, each keeping counts, its first refused row and, while it may
// still give a matrix, its entries: never more than the workspace holds.
class CsvReading {
 public:
  explicit CsvReading(char separator) : separator_(separator) {}

  void Take(std::string_view text, std::uint64_t number) {
    ++lines_;
    if (separator_ != kRunsOfBlanks && text.find(separator_) != std::string_view::npos) {
      appears_ = true;
    }
    const std::size_t count = CountFields(text, separator_);
    if (lines_ == 1) {
      firstNumber_ = number;
      firstCount_ = count;
      // Entries unless it is not all numbers, and then a header when
      // another line follows.
      firstNumeric_ = ReadEntries(text, count <= kMostImportedEntries, firstError_);
      if (firstNumeric_) entries_ = count;
    } else {
      if (count != firstCount_) even_ = false;
      if (lines_ == 2) {
        secondNumber_ = number;
        secondCount_ = count;
      }
      entries_ += count;
      if (entries_ <= kMostImportedEntries && failure_.empty()) {
        const std::size_t width = Width();
        std::string error;
        if (count != width) {
          failure_ = AtLine(number) + std::to_string(count) + " entries where line " +
                     std::to_string(firstNumeric_ ? firstNumber_ : secondNumber_) + " has " +
                     std::to_string(width);
        } else if (!ReadEntries(text, true, error)) {
          failure_ = AtLine(number) + error;
        }
      }
    }
    if (entries_ > kMostImportedEntries && beyondAt_ == 0) beyondAt_ = number;
    if (beyondAt_ != 0 || !failure_.empty()) std::vector<float>().swap(values_);
  }

  bool appears() const { return appears_; }
  // Splits every line into the same number, at least 2, of fields.
  bool even() const { return separator_ != kRunsOfBlanks && even_ && firstCount_ >= 2; }
  bool beyond() const { return beyondAt_ != 0; }

  // The matrix or the refusal, once every line was taken (at least one);
  // firstLine is the first of them.
  ImportResult Result(std::string_view firstLine) const {
    if (beyondAt_ != 0) return Refuse(Beyond(beyondAt_));
    const bool header = lines_ > 1 && !firstNumeric_;
    const std::size_t width = Width();
    const std::uint64_t height = lines_ - (header ? 1 : 0);
    if (header && firstCount_ != width) {
      return Refuse(AtLine(firstNumber_) + std::to_string(firstCount_) +
                    " column names where line " + std::to_string(secondNumber_) + " has " +
                    std::to_string(width) + " entries");
    }
    if (width * height > kMostImportedEntries) return Refuse(TooLarge(width * height));
    if (!header && !firstNumeric_) return Refuse(AtLine(firstNumber_) + firstError_);
    if (!failure_.empty()) return Refuse(failure_);
    ImportedMatrix matrix;
    matrix.rows = static_cast<int>(height);
    matrix.cols = static_cast<int>(width);
    matrix.entries = values_;
    if (header) {
      FieldCursor cursor(firstLine, separator_);
      for (std::string_view field; cursor.Next(field);) {
        matrix.columnNames.push_back(ColumnName(field));
      }
    }
    return Accept(std::move(matrix));
  }

 private:
  // The fields of the first row of entries.
  std::size_t Width() const { return lines_ > 1 && !firstNumeric_ ? secondCount_ : firstCount_; }

  // Whether every field of text is a number, the reason for the first that
  // is not in error; the values go to the entries when keep and all are.
  bool ReadEntries(std::string_view text, bool keep, std::string& error) {
    const std::size_t before = values_.size();
    FieldCursor cursor(text, separator_);
    for (std::string_view field; cursor.Next(field);) {
      float value = 0;
      if (!ParseImportedNumber(field, value, error)) {
        values_.resize(before);
        return false;
      }
      if (keep) values_.push_back(value);
    }
    return true;
  }

  char separator_;
  std::uint64_t lines_ = 0;
  bool appears_ = false;
  bool even_ = true;
  std::uint64_t firstNumber_ = 0;
  std::size_t firstCount_ = 0;
  bool firstNumeric_ = false;
  std::string firstError_;
  std::uint64_t secondNumber_ = 0;
  std::size_t secondCount_ = 0;
  std::uint64_t entries_ = 0;   // fields that are entries, the first line's only if numbers
  std::uint64_t beyondAt_ = 0;  // the line where entries_ passed the workspace
  std::string failure_;         // the first row after the first refused
  std::vector<float> values_;   // the entries, while neither of the above
};

constexpr std::size_t kSeparators = 3;  // then runs of blanks
using CsvReadings = std::array<CsvReading, kSeparators + 1>;

// Whether the rule may still pick reading k: until a separator is found
// each may be the first found; after that only the first found and those
// that split every line evenly. Once false, false for good.
bool MayHold(const CsvReadings& readings, std::size_t k) {
  for (std::size_t earlier = 0; earlier < std::min(k, kSeparators); ++earlier) {
    if (readings[earlier].appears()) return readings[k].even();
  }
  return true;
}

std::size_t Picked(const CsvReadings& readings) {
  for (std::size_t k = 0; k < kSeparators; ++k) {
    if (readings[k].even()) return k;
  }
  // Rows that differ in length are ragged, not a sign of another separator.
  for (std::size_t k = 0; k < kSeparators; ++k) {
    if (readings[k].appears()) return k;
  }
  return kSeparators;
}

ImportResult ReadCsvLines(LineSource& source) {
  CsvReadings readings{CsvReading(','), CsvReading(';'), CsvReading('\t'),
                       CsvReading(kRunsOfBlanks)};
  std::string firstLine;  // kept for its column names
  bool any = false;
  while (source.Next()) {
    const std::string_view trimmed = Trim(source.text());
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (!any) firstLine = source.text();
    any = true;
    // Which may hold is decided on the lines before this one.
    std::array<bool, kSeparators + 1> holding{};
    for (std::size_t k = 0; k < readings.size(); ++k) holding[k] = MayHold(readings, k);
    for (std::size_t k = 0; k < readings.size(); ++k) {
      if (holding[k]) readings[k].Take(source.text(), source.number());
    }
    bool within = false;
    for (std::size_t k = 0; k < readings.size(); ++k) {
      within = within || (MayHold(readings, k) && !readings[k].beyond());
    }
    if (!within) return Refuse(Beyond(source.number()));
  }
  if (source.refused()) return source.Refusal();
  if (!any) return Refuse("no numbers found");
  return readings[Picked(readings)].Result(firstLine);
}

// --- Matrix Market ------------------------------------------------------

enum class Symmetry : std::uint8_t { General, Symmetric, SkewSymmetric };

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return lower;
}

bool ParseCount(std::string_view text, std::uint64_t& value) {
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  return status == std::errc() && end == text.data() + text.size() && value <= 32767;
}

bool ParseNumberOfEntries(std::string_view text, std::uint64_t& value) {
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  return status == std::errc() && end == text.data() + text.size();
}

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

// The next line that is neither blank nor a comment.
bool NextDataLine(LineSource& source) {
  while (source.Next()) {
    const std::string_view trimmed = Trim(source.text());
    if (!trimmed.empty() && trimmed.front() != '%') return true;
  }
  return false;
}

ImportResult ReadMatrixMarketLines(LineSource& source) {
  const bool any = source.Next();
  if (source.refused()) return source.Refusal();
  std::array<std::string_view, 5> banner{};
  if (FirstFields(any ? source.text() : std::string_view(), banner) != banner.size() ||
      Lower(banner[0]) != "%%matrixmarket") {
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

  if (!NextDataLine(source)) {
    return source.refused() ? source.Refusal() : Refuse("the size line is missing");
  }
  std::array<std::string_view, 3> size{};
  const std::size_t sizeFields = FirstFields(source.text(), size);
  std::uint64_t m = 0;
  std::uint64_t n = 0;
  std::uint64_t given = 0;
  const bool sized = sizeFields == (coordinate ? 3U : 2U) && ParseCount(size[0], m) &&
                     ParseCount(size[1], n) && (!coordinate || ParseNumberOfEntries(size[2], given));
  if (!sized) {
    return Refuse(AtLine(source.number()) +
                  (coordinate ? "expected the size line ROWS COLUMNS ENTRIES"
                              : "expected the size line ROWS COLUMNS") +
                  " (rows and columns 0 to 32767)");
  }
  if (kind != Symmetry::General && m != n) {
    return Refuse(AtLine(source.number()) + "a " + symmetry + " matrix must be square");
  }
  if (m * n > kMostImportedEntries) return Refuse(TooLarge(m * n));

  ImportedMatrix matrix;
  matrix.rows = static_cast<int>(m);
  matrix.cols = static_cast<int>(n);
  matrix.entries.assign(m * n, 0.0f);
  auto at = [&](std::uint64_t i, std::uint64_t j) -> float& { return matrix.entries[i * n + j]; };
  const float mirror = kind == Symmetry::SkewSymmetric ? -1.0f : 1.0f;

  if (!coordinate) {
    // Column by column; a symmetric matrix gives its lower triangle, a
    // skew-symmetric one the part below the diagonal.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> places;
    for (std::uint64_t j = 0; j < n; ++j) {
      const std::uint64_t top = kind == Symmetry::General ? 0 : kind == Symmetry::Symmetric ? j : j + 1;
      for (std::uint64_t i = top; i < m; ++i) places.emplace_back(i, j);
    }
    std::size_t next = 0;
    while (NextDataLine(source)) {
      FieldCursor tokens(source.text(), kRunsOfBlanks);
      for (std::string_view token; tokens.Next(token);) {
        if (next == places.size()) {
          return Refuse(AtLine(source.number()) + "more values than the " +
                        std::to_string(places.size()) + " the size line asks for");
        }
        float value = 0;
        std::string error;
        if (!ParseValue(token, integer, value, error)) return Refuse(AtLine(source.number()) + error);
        const auto [i, j] = places[next++];
        at(i, j) = value;
        if (kind != Symmetry::General && i != j) at(j, i) = mirror * value;
      }
    }
    if (source.refused()) return source.Refusal();
    if (next != places.size()) {
      return Refuse("the file ends after " + std::to_string(next) + " of " +
                    std::to_string(places.size()) + " values");
    }
    return Accept(std::move(matrix));
  }

  // The count of entry lines is checked before what they hold, so every
  // line is counted; the first fault among them is kept for after.
  std::vector<bool> set(m * n, false);
  std::uint64_t held = 0;
  std::string failure;
  auto take = [&]() -> std::string {
    const std::string where = AtLine(source.number());
    std::array<std::string_view, 3> tokens{};
    if (FirstFields(source.text(), tokens) != tokens.size()) return where + "expected ROW COLUMN VALUE";
    std::uint64_t i = 0;
    std::uint64_t j = 0;
    if (!ParseIndex(tokens[0], m, i) || !ParseIndex(tokens[1], n, j)) {
      return where + "the index (" + std::string(tokens[0].substr(0, 20)) + ", " +
             std::string(tokens[1].substr(0, 20)) + ") is outside the " + std::to_string(m) +
             " x " + std::to_string(n) + " matrix";
    }
    float value = 0;
    std::string error;
    if (!ParseValue(tokens[2], integer, value, error)) return where + error;
    --i;
    --j;
    if (kind == Symmetry::SkewSymmetric && i == j && value != 0) {
      return where + "a skew-symmetric matrix has a zero diagonal";
    }
    if (set[i * n + j] || (kind != Symmetry::General && set[j * n + i])) {
      return where + "the entry (" + std::to_string(i + 1) + ", " + std::to_string(j + 1) +
             ") is given twice";
    }
    set[i * n + j] = true;
    at(i, j) = value;
    if (kind != Symmetry::General && i != j) {
      set[j * n + i] = true;
      at(j, i) = mirror * value;
    }
    return {};
  };
  while (NextDataLine(source)) {
    if (++held > kMostImportedEntries) return Refuse(Beyond(source.number()));
    if (failure.empty()) failure = take();
  }
  if (source.refused()) return source.Refusal();
  if (held != given) {
    return Refuse("the size line says " + std::to_string(given) + " entries, the file holds " +
                  std::to_string(held));
  }
  if (!failure.empty()) return Refuse(failure);
  return Accept(std::move(matrix));
}

ImportResult ReadText(std::string_view text, ImportResult (*read)(TextFile&)) {
  TextFile file(MakeTextChannel(text), TextFile::Mode::Reading);
  return read(file);
}

}  // namespace

bool ParseImportedNumber(std::string_view text, float& value, std::string& error) {
  std::string_view digits = text;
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
    if (std::fabs(wide) >= 1) {
      error = Quoted(text) + " is outside the single-precision range";
      return false;
    }
    parsed = std::signbit(wide) ? -0.0f : 0.0f;
  }
  value = parsed;
  return true;
}

ImportResult ReadCsvFile(TextFile& file) {
  LineSource source(file);
  return ReadCsvLines(source);
}

ImportResult ReadMatrixMarketFile(TextFile& file) {
  LineSource source(file);
  return ReadMatrixMarketLines(source);
}

ImportResult ReadExchangeFile(TextFile& file) {
  LineSource source(file);
  const bool any = source.Next();
  if (source.refused()) return source.Refusal();
  const bool market = any && source.text().starts_with("%%");
  if (any) source.Again();
  return market ? ReadMatrixMarketLines(source) : ReadCsvLines(source);
}

ImportResult ReadCsvText(std::string_view text) { return ReadText(text, ReadCsvFile); }

ImportResult ReadMatrixMarketText(std::string_view text) {
  return ReadText(text, ReadMatrixMarketFile);
}

ImportResult ReadExchangeText(std::string_view text) { return ReadText(text, ReadExchangeFile); }

}  // namespace quelmar
