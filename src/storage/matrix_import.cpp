#include "storage/matrix_import.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "base/float_text.hpp"
#include "storage/file_layer.hpp"

namespace quelmar {
namespace {

// The CR is included so that a stray one at the end of a field is trimmed like a blank.
constexpr std::string_view kBlanks = " \t\v\f\r";

// When a non-blank exists, find_last_not_of must find one too, so the length below cannot wrap;
// text of blanks alone returns early.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

constexpr std::size_t kShown = 40;  // a runaway field stays one short line

std::string Quoted(std::string_view text) {
  std::string shown(text.substr(0, kShown));
  if (text.size() > kShown) shown += "...";
  return "\"" + shown + "\"";
}

std::string AtLine(std::uint64_t number) { return "line " + std::to_string(number) + ": "; }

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
      case ReadOutcome::Done:
        // The byte-order mark spreadsheets write before "CSV UTF-8".
        if (++number_ == 1 && text_.starts_with("\xEF\xBB\xBF")) text_.erase(0, 3);
        return true;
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

// The tokens of a Matrix Market line: runs of anything but blanks.
class TokenCursor {
 public:
  explicit TokenCursor(std::string_view line) : rest_(line) {}

  bool Next(std::string_view& token) {
    const std::size_t first = rest_.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return false;
    rest_.remove_prefix(first);
    const std::size_t end = std::min(rest_.find_first_of(kBlanks), rest_.size());
    token = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return true;
  }

 private:
  std::string_view rest_;
};

// The first tokens of a line, and how many it has, counted up to N + 1.
template <std::size_t N>
std::size_t FirstFields(std::string_view line, std::array<std::string_view, N>& fields) {
  TokenCursor cursor(line);
  std::size_t count = 0;
  for (std::string_view field; count <= N && cursor.Next(field); ++count) {
    if (count < N) fields[count] = field;
  }
  return count;
}

constexpr char kRunsOfBlanks = '\0';

// What is wrong with a field's double quotes, if anything.
enum class QuoteFault : std::uint8_t { None, Unclosed, TextAfter };

struct CsvField {
  std::string_view text;  // without its quotes, a doubled quote made one
  QuoteFault fault = QuoteFault::None;
};

// The fields of a CSV line split at a separator (blanks around each
// dropped) or at runs of blanks, one at a time: a line may hold half a
// million. A field may be in double quotes, as RFC 4180 writes them: the
// separator and blanks inside are kept and a doubled quote is one quote.
// A separator at the end of a line closes its last field when closesLast,
// else an empty field follows it.
class CsvCursor {
 public:
  CsvCursor(std::string_view line, char separator, bool closesLast = true)
      : separator_(separator), closesLast_(closesLast) {
    blanks_ = kBlanks;
    if (separator != kRunsOfBlanks) blanks_.erase(std::remove(blanks_.begin(), blanks_.end(), separator), blanks_.end());
    rest_ = line;
    const std::size_t last = rest_.find_last_not_of(blanks_);
    rest_ = last == std::string_view::npos ? std::string_view() : rest_.substr(0, last + 1);
    more_ = separator != kRunsOfBlanks || !rest_.empty();
  }

  bool Next(CsvField& field) {
    if (!more_) return false;
    SkipBlanks();
    if (separator_ == kRunsOfBlanks && rest_.empty()) return false;
    field.fault = QuoteFault::None;
    if (!rest_.empty() && rest_.front() == '"') {
      Quoted(field);
    } else {
      const std::size_t end = std::min(FieldEnd(), rest_.size());
      field.text = Trim(rest_.substr(0, end));
      rest_.remove_prefix(end);
    }
    CloseField();
    return true;
  }

 private:
  bool IsBlank(char c) const { return blanks_.find(c) != std::string::npos; }
  void SkipBlanks() {
    const std::size_t first = rest_.find_first_not_of(blanks_);
    rest_.remove_prefix(first == std::string_view::npos ? rest_.size() : first);
  }
  std::size_t FieldEnd() const {
    return separator_ == kRunsOfBlanks ? rest_.find_first_of(kBlanks) : rest_.find(separator_);
  }

  void Quoted(CsvField& field) {
    unquoted_.clear();
    std::size_t at = 1;
    for (;;) {
      const std::size_t quote = rest_.find('"', at);
      if (quote == std::string_view::npos) {
        field.text = rest_.substr(1);
        field.fault = QuoteFault::Unclosed;
        rest_ = {};
        return;
      }
      unquoted_.append(rest_.substr(at, quote - at));
      if (quote + 1 < rest_.size() && rest_[quote + 1] == '"') {
        unquoted_ += '"';
        at = quote + 2;
        continue;
      }
      rest_.remove_prefix(quote + 1);
      break;
    }
    if (separator_ != kRunsOfBlanks) SkipBlanks();
    if (!rest_.empty() && !(separator_ == kRunsOfBlanks ? IsBlank(rest_.front()) : rest_.front() == separator_)) {
      // "1"2: what follows the quote is shown with the field.
      const std::size_t end = std::min(FieldEnd(), rest_.size());
      unquoted_.append(Trim(rest_.substr(0, end)));
      rest_.remove_prefix(end);
      field.fault = QuoteFault::TextAfter;
    }
    field.text = unquoted_;
  }

  void CloseField() {
    if (separator_ == kRunsOfBlanks) return;
    if (rest_.empty()) {
      more_ = false;
      return;
    }
    rest_.remove_prefix(1);  // the separator
    if (closesLast_ && rest_.find_first_not_of(blanks_) == std::string_view::npos) more_ = false;
  }

  std::string_view rest_;
  char separator_;
  bool closesLast_;
  std::string blanks_;
  std::string unquoted_;
  bool more_ = false;
};

// --- Entries ------------------------------------------------------------

// What a field is. Every kind but Text reads as a number when a first line
// is told from a header, so that a refused entry there is refused as it is
// on any other line rather than taken for a column name.
enum class Kind : std::uint8_t {
  Number,
  Missing,       // empty, NA, N/A, NaN
  NotFinite,     // inf
  OutOfRange,    // 1e39
  Hexadecimal,   // 0x10
  Grouped,       // 1.234,5 and 1,234.5
  DecimalComma,  // 65,5 where the separator is neither ";" nor a tab
  BadQuotes,
  Text,
};

std::string LowerText(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return lower;
}

// A number written with a decimal comma or thousands separators, as
// another locale writes it: its C-locale form in plain, else false.
bool LocaleForm(std::string_view digits, bool& grouped, std::string& plain) {
  const std::size_t commas = static_cast<std::size_t>(std::count(digits.begin(), digits.end(), ','));
  const std::size_t points = static_cast<std::size_t>(std::count(digits.begin(), digits.end(), '.'));
  if (digits.empty() || digits.find_first_not_of("0123456789.,") != std::string_view::npos ||
      digits.find_first_of("0123456789") == std::string_view::npos || commas + points == 0 ||
      (commas == 0 && points == 1)) {
    return false;
  }
  grouped = !(commas == 1 && points == 0);
  // With both marks the later is the decimal one; a mark written more than
  // once groups thousands.
  char decimal = commas == 1 && points == 0 ? ',' : '\0';
  if (commas > 0 && points > 0) {
    decimal = digits.find_last_of(',') > digits.find_last_of('.') ? ',' : '.';
    if ((decimal == ',' ? commas : points) != 1) return false;
  }
  plain.clear();
  for (const char c : digits) {
    if (c == decimal) {
      plain += '.';
    } else if (c != ',' && c != '.') {
      plain += c;
    }
  }
  float value = 0;
  std::string error;
  return ParseImportedNumber(plain, value, error);
}

// The kind of a field and, for a number, its value; plain is the form
// expected for a number in another locale.
Kind Classify(const CsvField& field, char separator, float& value, std::string& plain) {
  const std::string_view text = field.text;
  if (field.fault != QuoteFault::None) return Kind::BadQuotes;
  if (text.empty() || text == "NA" || text == "N/A") return Kind::Missing;
  std::string error;
  if (ParseImportedNumber(text, value, error)) return Kind::Number;
  std::string_view digits = text;
  const std::string_view sign = !digits.empty() && (digits.front() == '+' || digits.front() == '-')
                                    ? digits.substr(0, 1)
                                    : std::string_view();
  digits.remove_prefix(sign.size());
  const std::string lower = LowerText(digits);
  if (lower == "nan") return Kind::Missing;
  if (lower == "inf" || lower == "infinity") return Kind::NotFinite;
  if (!digits.empty() && digits.find_first_not_of("0123456789.eE+-") == std::string_view::npos &&
      std::isdigit(static_cast<unsigned char>(digits.front())) != 0) {
    const std::string copy(digits);
    char* end = nullptr;
    std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() + copy.size()) return Kind::OutOfRange;
  }
  if (lower.size() > 2 && lower.starts_with("0x") &&
      lower.find_first_not_of("0123456789abcdef.p+-", 2) == std::string::npos) {
    return Kind::Hexadecimal;
  }
  bool grouped = false;
  if (LocaleForm(digits, grouped, plain)) {
    plain.insert(0, sign);
    if (grouped) return Kind::Grouped;
    if (separator == ';' || separator == '\t') {
      ParseImportedNumber(plain, value, error);
      return Kind::Number;
    }
    return Kind::DecimalComma;
  }
  return Kind::Text;
}

std::string SeparatorName(char separator) {
  if (separator == kRunsOfBlanks) return "blanks";
  if (separator == '\t') return "a tab";
  return "\"" + std::string(1, separator) + "\"";
}

// Why a field that is not a number is refused.
std::string Why(Kind kind, std::string_view text, QuoteFault fault, const std::string& plain,
                char separator) {
  switch (kind) {
    case Kind::Missing:
      return (text.empty() ? std::string("an empty cell") : Quoted(text)) +
             ": a matrix has no missing values";
    case Kind::NotFinite: return Quoted(text) + " is not a finite number";
    case Kind::OutOfRange: return Quoted(text) + " is outside the single-precision range";
    case Kind::Hexadecimal: return Quoted(text) + " is hexadecimal; only decimal numbers are read";
    case Kind::Grouped:
      return Quoted(text) + " is a number with thousands separators; expected " + plain;
    case Kind::DecimalComma:
      return Quoted(text) + " has a decimal comma, read only where the separator is \";\" or a tab (the separator is " +
             SeparatorName(separator) + "); expected " + plain;
    case Kind::BadQuotes:
      return Quoted(text) + (fault == QuoteFault::Unclosed
                                 ? " opens a double quote the line does not close (a line break in quotes is not read)"
                                 : " has text after its closing double quote");
    case Kind::Number:
    case Kind::Text: break;
  }
  return Quoted(text) + " is not a number";
}

// --- CSV ---------------------------------------------------------------

// A refused field or row of the lines after the first, kept until the end
// decides what the first line is and names the columns.
struct Fault {
  std::uint64_t line = 0;  // 0: none
  std::size_t column = 0;  // from 1; 0 for a row of the wrong length
  Kind kind = Kind::Text;
  QuoteFault quotes = QuoteFault::None;
  std::string text;        // the field, cut to what a message shows
  std::string plain;
  std::size_t count = 0;   // the row's fields

  bool Before(const Fault& other) const {
    return other.line == 0 || (line != 0 && (line < other.line || (line == other.line && column < other.column)));
  }
};

// The file read under one way of splitting its lines. Which way the rule
// picks is known only at the end of the file, so the readings go side by
// side, each keeping counts, its first refused field and, while it may
// still give a matrix, its entries: never more than the workspace holds.
// The first line is only classified on the way: whether it is a header
// is known only once every later line was seen, and the caller keeps it.
class CsvReading {
 public:
  explicit CsvReading(char separator) : separator_(separator) {}

  char separator() const { return separator_; }

  void Take(std::string_view text, std::uint64_t number) {
    ++lines_;
    if (separator_ != kRunsOfBlanks && appearsAt_ == 0 && text.find(separator_) != std::string_view::npos) {
      appearsAt_ = number;
    }
    if (lines_ == 1) {
      TakeFirst(text, number);
    } else {
      TakeLater(text, number);
    }
    if (Beyond()) {
      std::vector<float>().swap(values_);
      std::vector<std::string>().swap(rowNames_);
    }
  }

  // The first line holding the separator, 0 if none does.
  std::uint64_t appearsAt() const { return appearsAt_; }
  // Splits every line into the same number of fields, at least least.
  bool Even(std::size_t least) const { return even_ && firstCount_ >= least; }
  // Past the workspace, whatever the first line turns out to be.
  bool Beyond() const { return dataBeyond_ != 0 && (!headerPossible_ || laterBeyond_ != 0); }

  // The matrix or the refusal, once every line was taken (at least one);
  // firstLine is the first of them.
  ImportResult Result(std::string_view firstLine) const {
    // What the first line's fields are, then the line itself once it is
    // known to fit.
    std::vector<Kind> kinds;
    {
      CsvCursor cursor(firstLine, separator_);
      for (CsvField field; cursor.Next(field);) {
        float value = 0;
        std::string plain;
        kinds.push_back(Classify(field, separator_, value, plain));
      }
    }
    bool header = false;
    for (std::size_t j = 0; lines_ > 1 && j < kinds.size() && j < width_; ++j) {
      header = header || (kinds[j] == Kind::Text && numeric_[j] != 0);
    }
    const bool named = lines_ > 1 ? width_ >= 2 && text_[0] != 0 && (header || kinds[0] == Kind::Text)
                                  : kinds.size() >= 2 && kinds[0] == Kind::Text;
    const std::uint64_t beyond = header ? laterBeyond_ : dataBeyond_;
    if (beyond != 0) return Refuse(quelmar::Beyond(beyond));
    if (!anyEntry_) return Refuse("no numbers found");
    const std::size_t width = lines_ > 1 ? width_ : kinds.size();
    const std::uint64_t height = lines_ - (header ? 1 : 0);
    if (header && kinds.size() != width) {
      return Refuse(AtLine(firstNumber_) + std::to_string(kinds.size()) + " column names where line " +
                    std::to_string(secondNumber_) + " has " + std::to_string(width) + " entries");
    }
    const std::size_t cols = width - (named ? 1 : 0);
    if (cols * height > kMostImportedEntries) return Refuse(TooLarge(cols * height));

    std::vector<std::string> first;
    std::vector<float> firstValues;
    Fault fault;
    if (!header && lines_ > 1 && kinds.size() != width) {
      fault.line = secondNumber_;
      fault.count = width;
    }
    {
      CsvCursor cursor(firstLine, separator_);
      std::size_t j = 0;
      for (CsvField field; cursor.Next(field); ++j) {
        first.emplace_back(field.text);
        if (header || (j == 0 && named)) continue;
        if (kinds[j] == Kind::Number) {
          float value = 0;
          std::string plain;
          Classify(field, separator_, value, plain);
          firstValues.push_back(value);
        } else if (fault.line != firstNumber_) {
          fault = MakeFault(firstNumber_, j, field, kinds[j]);  // before line 2's length
        }
      }
    }
    if (!named && col1Fault_.Before(fault)) fault = col1Fault_;
    if (laterFault_.Before(fault)) fault = laterFault_;
    if (fault.line != 0) {
      const std::size_t j = fault.column == 0 ? 0 : fault.column - 1;
      const bool textColumn = fault.column > 1 && fault.kind == Kind::Text && j < text_.size() &&
                              text_[j] != 0 && (header || kinds[j] == Kind::Text);
      return Refuse(Describe(fault, header ? &first : nullptr, textColumn));
    }

    ImportedMatrix matrix;
    matrix.rows = static_cast<int>(height);
    matrix.cols = static_cast<int>(cols);
    if (!header) matrix.entries = firstValues;
    matrix.entries.insert(matrix.entries.end(), values_.begin(), values_.end());
    if (header) matrix.columnNames.assign(first.begin() + (named ? 1 : 0), first.end());
    if (named) {
      if (!header) matrix.rowNames.push_back(NameShown(first[0]));
      matrix.rowNames.insert(matrix.rowNames.end(), rowNames_.begin(), rowNames_.end());
    }
    return Accept(std::move(matrix));
  }

 private:
  // Enough of a field for Quoted to show it, and to tell it was cut.
  static std::string Shown(std::string_view text) { return std::string(text.substr(0, kShown + 1)); }
  // A name as reported: a row name is kept only so far, whatever its length.
  static std::string NameShown(std::string_view text) {
    return text.size() > kShown ? std::string(text.substr(0, kShown)) + "..." : std::string(text);
  }

  Fault MakeFault(std::uint64_t line, std::size_t j, const CsvField& field, Kind kind) const {
    Fault fault;
    fault.line = line;
    fault.column = j + 1;
    fault.kind = kind;
    fault.quotes = field.fault;
    fault.text = Shown(field.text);
    float value = 0;
    Classify(field, separator_, value, fault.plain);
    return fault;
  }

  // The message for a fault; header holds the column names, if any. A
  // row's length is measured against line 1 unless that is the header.
  std::string Describe(const Fault& fault, const std::vector<std::string>* header, bool textColumn) const {
    if (fault.column == 0) {
      return AtLine(fault.line) + std::to_string(fault.count) + " entries where line " +
             std::to_string(header != nullptr ? secondNumber_ : firstNumber_) + " has " +
             std::to_string(header != nullptr ? width_ : firstCount_);
    }
    const std::size_t j = fault.column - 1;
    std::string where = "line " + std::to_string(fault.line) + ", column " + std::to_string(fault.column);
    if (header != nullptr && j < header->size()) where += " (" + NameShown((*header)[j]) + ")";
    std::string why = Why(fault.kind, fault.text, fault.quotes, fault.plain, separator_);
    if (textColumn) {
      why += ": column " + std::to_string(fault.column) +
             " holds text, and only a first column of text is read (as row names)";
    }
    return where + ": " + why;
  }

  void TakeFirst(std::string_view text, std::uint64_t number) {
    firstNumber_ = number;
    // A file whose lines end with a separator closes each line's last
    // field so; in any other an empty field after it is an empty cell.
    const std::string_view trimmed = Trim(text);
    closesLast_ = separator_ != kRunsOfBlanks && !trimmed.empty() && trimmed.back() == separator_;
    CsvCursor cursor(text, separator_);
    std::size_t entries = 0;
    for (CsvField field; cursor.Next(field); ++firstCount_) {
      float value = 0;
      std::string plain;
      const Kind kind = Classify(field, separator_, value, plain);
      if (kind == Kind::Text) {
        headerPossible_ = true;
      } else {
        anyEntry_ = true;
      }
      if (!(firstCount_ == 0 && kind == Kind::Text)) ++entries;
    }
    firstEntries_ = entries;
    if (firstEntries_ > kMostImportedEntries) dataBeyond_ = number;
  }

  void TakeLater(std::string_view text, std::uint64_t number) {
    if (lines_ == 2) secondNumber_ = number;
    CsvCursor cursor(text, separator_, closesLast_);
    std::size_t count = 0;
    std::size_t entries = 0;
    const bool sized = lines_ > 2;
    const bool keep = !Beyond();
    const std::size_t before = values_.size();
    bool rowNamed = false;
    for (CsvField field; cursor.Next(field); ++count) {
      if (sized && count >= width_) continue;  // counted only
      float value = 0;
      std::string plain;
      const Kind kind = Classify(field, separator_, value, plain);
      if (kind != Kind::Text) anyEntry_ = true;
      if (!sized) {
        numeric_.push_back(static_cast<char>(kind != Kind::Text));
        text_.push_back(static_cast<char>(kind == Kind::Text));
      } else {
        numeric_[count] = static_cast<char>(numeric_[count] != 0 && kind != Kind::Text);
        text_[count] = static_cast<char>(text_[count] != 0 && kind == Kind::Text);
      }
      if (count == 0 && text_[0] != 0) {
        // A row name, unless the first line holds a number there.
        if (col1Fault_.line == 0) col1Fault_ = MakeFault(number, count, field, kind);
        rowNamed = true;
        if (keep && rowNames_.size() <= kMostImportedEntries) rowNames_.push_back(NameShown(field.text));
        continue;
      }
      ++entries;
      if (kind == Kind::Number) {
        if (keep && values_.size() < kMostImportedEntries) values_.push_back(value);
        continue;
      }
      Fault& slot = count == 0 ? col1Fault_ : laterFault_;
      if (slot.line == 0) slot = MakeFault(number, count, field, kind);
    }
    if (!rowNamed && text_.size() > 0 && text_[0] == 0) std::vector<std::string>().swap(rowNames_);
    if (!sized) {
      width_ = count;
    } else if (count != width_) {
      even_ = false;
      values_.resize(before);
      if (laterFault_.line == 0) {
        laterFault_.line = number;
        laterFault_.column = 0;
        laterFault_.count = count;
      }
    }
    if (count != firstCount_) even_ = false;
    laterEntries_ += entries;
    if (laterEntries_ > kMostImportedEntries && laterBeyond_ == 0) laterBeyond_ = number;
    if (firstEntries_ + laterEntries_ > kMostImportedEntries && dataBeyond_ == 0) dataBeyond_ = number;
  }

  char separator_;
  bool closesLast_ = true;
  std::uint64_t lines_ = 0;
  std::uint64_t appearsAt_ = 0;
  bool even_ = true;
  bool anyEntry_ = false;        // a field that is not text, on any line
  std::uint64_t firstNumber_ = 0;
  std::size_t firstCount_ = 0;
  std::size_t firstEntries_ = 0;  // its fields but a first one of text
  bool headerPossible_ = false;   // it has a field of text
  std::uint64_t secondNumber_ = 0;
  std::size_t width_ = 0;         // the second line's fields
  // For each column, whether every later line gives it a number-like
  // field, and whether every later line gives it text.
  std::vector<char> numeric_;
  std::vector<char> text_;
  std::uint64_t laterEntries_ = 0;
  std::uint64_t laterBeyond_ = 0;  // where the later lines pass the workspace
  std::uint64_t dataBeyond_ = 0;   // where they do with the first line's entries
  Fault col1Fault_;                // the first refused field of column 1
  Fault laterFault_;               // the first refused elsewhere, or row of the wrong length
  std::vector<float> values_;      // the later lines' entries, while within the workspace
  std::vector<std::string> rowNames_;
};

// A first line "sep=X", as spreadsheets write it, names the separator.
bool NamedSeparator(std::string_view line, char& separator) {
  if (line.size() != 5 || LowerText(line.substr(0, 4)) != "sep=") return false;
  separator = line[4] == ' ' ? kRunsOfBlanks : line[4];
  return true;
}

// The reading of the separator found first (on the earliest line, then
// in the order tried), or none.
std::size_t FirstFound(const std::vector<CsvReading>& readings) {
  std::size_t found = readings.size();
  for (std::size_t k = 0; k + 1 < readings.size(); ++k) {
    const std::uint64_t at = readings[k].appearsAt();
    if (at != 0 && (found == readings.size() || at < readings[found].appearsAt())) found = k;
  }
  return found;
}

// The first separator that splits every line evenly, then runs of blanks
// if they do. Rows that differ in length are ragged, not a sign of another
// separator: the first separator found then tells how they are read, as
// it does for a column of fields holding it (quoted, or a header's).
std::size_t Picked(const std::vector<CsvReading>& readings) {
  const std::size_t blanks = readings.size() - 1;
  if (readings.size() == 1) return 0;
  for (std::size_t k = 0; k <= blanks; ++k) {
    if (readings[k].Even(2)) return k;
  }
  const std::size_t found = FirstFound(readings);
  return found < blanks ? found : blanks;
}

// Whether the rule may still pick reading k, on the lines so far: once
// false, false for good.
bool MayPick(const std::vector<CsvReading>& readings, std::size_t k) {
  if (readings.size() == 1 || readings[k].Even(2)) return true;
  const std::size_t found = FirstFound(readings);
  return found == readings.size() || found == k;
}

ImportResult ReadCsvLines(LineSource& source) {
  std::vector<CsvReading> readings{CsvReading(';'), CsvReading('\t'), CsvReading(','),
                                   CsvReading(kRunsOfBlanks)};
  std::vector<bool> alive(readings.size(), true);
  std::string firstLine;  // kept until it is known to be a header or not
  bool any = false;
  while (source.Next()) {
    char named = 0;
    if (source.number() == 1 && NamedSeparator(source.text(), named)) {
      if (named == '"' || (named != kRunsOfBlanks && std::string_view("0123456789.+-eE").find(named) != std::string_view::npos)) {
        return Refuse("line 1: " + Quoted(source.text()) + " names a separator that is part of numbers");
      }
      readings.assign(1, CsvReading(named));
      alive.assign(1, true);
      continue;
    }
    const std::string_view trimmed = Trim(source.text());
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (!any) firstLine = source.text();
    any = true;
    bool within = false;
    for (std::size_t k = 0; k < readings.size(); ++k) {
      if (!alive[k]) continue;
      readings[k].Take(source.text(), source.number());
    }
    for (std::size_t k = 0; k < readings.size(); ++k) {
      alive[k] = alive[k] && MayPick(readings, k);
      within = within || (alive[k] && !readings[k].Beyond());
    }
    if (!within) break;
  }
  if (source.refused()) return source.Refusal();
  if (!any) return Refuse("no numbers found");
  return readings[Picked(readings)].Result(firstLine);
}

// --- Matrix Market ------------------------------------------------------

enum class Symmetry : std::uint8_t { General, Symmetric, SkewSymmetric };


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
      LowerText(banner[0]) != "%%matrixmarket") {
    return Refuse("line 1: not a Matrix Market banner (%%MatrixMarket matrix FORMAT FIELD SYMMETRY)");
  }
  const std::string object = LowerText(banner[1]);
  const std::string format = LowerText(banner[2]);
  const std::string field = LowerText(banner[3]);
  const std::string symmetry = LowerText(banner[4]);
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
      TokenCursor tokens(source.text());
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
  // Only the decimal form, without a "-" after the "+".
  const bool decimal =
      !digits.empty() && !(plus && digits.front() == '-') &&
      digits.find_first_not_of("0123456789.eE+-") == std::string_view::npos;
  float parsed = 0;
  const auto [end, status] =
      decimal ? ParseFloat(digits.data(), digits.data() + digits.size(), parsed)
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
    // The parse tells overflow and underflow alike; strtod tells which.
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
