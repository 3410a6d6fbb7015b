#include "base/error_report.hpp"

#include <ostream>

#include "base/session.hpp"

namespace quelmar {

std::string_view ErrorMessage(int n) {
  switch (n) {
    case 1: return "A name of an existing matrix is missing.";
    case 2: return "A name of a new matrix is missing.";
    case 3: return "A real number is missing.";
    case 4: return "A non-negative integer is missing.";
    case 5: return "A file name is missing.";
    case 6: return "A list of names of existing matrices is missing.";
    case 21: return "Invalid real number.";
    case 22: return "Invalid non-negative integer.";
    case 23: return "Invalid name of a new matrix.";
    case 24: return "The comma is missing.";
    case 25: return "A subscript is out of range.";
    case 26: return "The first number in a range must not exceed the second number.";
    case 41: return "Number of columns must be the same as in preceeding matrix.";
    case 42: return "Number of rows must be the same as in the preceeding matrix.";
    case 43: return "Number of rows must be equal to the number of columns in the preceeding matrix.";
    case 44: return "The submatrix expression defines more than one real number.";
    case 46: return "This matrix is required to be square.";
    case 47: return "The value zero is illegal here.";
    case 48: return "Submatrices are not allowed here.";
    case 50: return "Invalid file name.";
    case 51: return "File does not exist.";
    case 52: return "You do not have permission to get data from this file.";
    case 53: return "You do not have permission to put data in this file.";
    case 54: return "The number of columns displayed cannot exceed the number of rows.";
    case 61: return "Command name is not recognizable.";
    case 62: return "Too much information to process in a single command.";
    case 63: return "The workspace is full; delete some matrices.";
    case 65: return "There is no workspace to store.";
    case 66: return "You do not have permission to get data from group storage.";
    case 67: return "You do not have permission to put data in group storage.";
    case 68: return "One of these rows or columns does not exist.";
    case 71: return "There is no such matrix in group storage.";
    case 72: return "The reciprocal condition number is too close to zero.";
    case 73: return "There is illegal data in the file.";
    case 74: return "There are too many columns for this program to handle.";
    case 75: return "The eigenvalue computation failed to converge.";
    case 77: return "No changes were made in the matrix.";
    // A platform failure while a data file is read or written (a full
    // disk, a broken medium); the workspace and any old file stay as they
    // were.
    case 78: return "The file could not be written.";
    case 79: return "The file could not be read.";
    // Save or Store to the file that this run's Append holds open: the end
    // of the run would put the temporary storage file in its place.
    case 80: return "This is the temporary storage file that Append is writing.";
    default: return {};
  }
}

namespace {

// A character right-aligned in a field of the given width.
void WriteInField(std::ostream& out, char ch, int width) {
  for (int i = 1; i < width; ++i) out << ' ';
  out << ch;
}

// The line as read, without the blanks around it; a carriage return
// before the line end is a blank here.
std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  const std::size_t from = text.find_first_not_of(kBlanks);
  if (from == std::string_view::npos) return {};
  return text.substr(from, text.find_last_not_of(kBlanks) - from + 1);
}

void WriteReportCopy(const Console& console, std::string_view message) {
  if (console.reportCopy == nullptr) return;
  // Before the first line the report belongs to the file about to be read.
  InputFile file = console.lineFile;
  if (console.lineNumber == 0) {
    file = console.origin != nullptr ? console.origin->CurrentFile() : InputFile{0, "-", false};
  }
  if (file.typed) return;
  std::ostream& copy = *console.reportCopy;
  copy << "quelmar: " << file.name;
  if (console.lineNumber > 0) copy << ':' << console.lineNumber;
  copy << ": " << message;
  const std::string_view text = Trimmed(console.lineText);
  if (!text.empty()) copy << " -- " << text;
  copy << '\n' << std::flush;
}

}  // namespace

void WriteReport(Session& s, ReportKind kind, std::string_view message) {
  s.console.reportWritten = true;
  s.out() << (kind == ReportKind::Error ? "Error : " : "Command canceled : ") << message
          << '\n';
  WriteReportCopy(s.console, message);
}

void ReportError(Session& s, int n, int c1, int c2) {
  std::ostream& out = s.out();
  s.command.errorFlag = true;
  if (c1 != 0) {
    WriteInField(out, '^', s.command.inputColumn + c1 - 1);
    WriteInField(out, '^', c2 - c1 + 2);
  }
  out << '\n';
  WriteReport(s, n < 60 ? ReportKind::Error : ReportKind::Canceled, ErrorMessage(n));
}

}  // namespace quelmar
