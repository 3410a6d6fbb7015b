#include "storage/import_command.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "interpreter/base/escaped_failure.hpp"
#include "storage/matrix_files.hpp"

namespace quelmar {
namespace {

// Far more text than 4096 entries with comments need; a bigger file is
// refused rather than held in memory.
constexpr std::size_t kMostSourceBytes = std::size_t{16} << 20;

// Retrieve takes file names of at most this many characters.
constexpr std::size_t kLongestTargetName = 24;

bool IsRetrievableCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("()[]+,-./:;").find(c) != std::string_view::npos;
}

enum class Loaded : std::uint8_t { Done, Unreadable, TooLarge };

Loaded LoadText(FileSystem& fs, const std::string& name, std::string& text) {
  if (!fs.Check(name).readable) return Loaded::Unreadable;
  std::unique_ptr<FileChannel> channel = fs.OpenForReading(name);
  if (!channel) return Loaded::Unreadable;
  for (int c = channel->ReadCharacter(); c != kEndOfFile; c = channel->ReadCharacter()) {
    if (c == kReadFailure) return Loaded::Unreadable;
    if (text.size() == kMostSourceBytes) return Loaded::TooLarge;
    text += static_cast<char>(c);
  }
  (void)channel->Close();  // read to the end already
  return Loaded::Done;
}

int Refused(std::ostream& err, const std::string& what) {
  err << "quelmar: " << what << '\n';
  return 2;
}

int NotWritten(std::ostream& err, const std::string& what) {
  err << "quelmar: " << what << '\n';
  return 1;
}

bool Stopped(const ImportRequest& request) {
  return request.stopRequested != nullptr && request.stopRequested();
}

}  // namespace

std::string DefaultImportName(std::string_view source) {
  const std::size_t slash = source.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? source : source.substr(slash + 1);
  // A leading point marks a hidden file, not an extension.
  const std::size_t point = base.find_last_of('.');
  if (point != std::string_view::npos && point > 0) base = base.substr(0, point);
  // Only what a quoted name typed to RETRIEVE can hold: the interpreter
  // upper-cases letters and squeezes other characters out.
  std::string name;
  for (const char c : base) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (IsRetrievableCharacter(upper)) name += upper;
  }
  return name + ".MAT";
}

bool IsRetrievableName(std::string_view name) {
  return !name.empty() && name.size() <= kLongestTargetName &&
         std::all_of(name.begin(), name.end(), IsRetrievableCharacter);
}

std::string ExactRealItem(float value) {
  if (value == 0) return std::signbit(value) ? "-0.000000000E+00" : " 0.000000000E+00";
  // Ten significant digits, correctly rounded from the exact binary value;
  // nine already single out every float. Exponents of floats have two
  // digits, so the item keeps its 16 characters.
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.9E", std::fabs(static_cast<double>(value)));
  return (value < 0 ? "-" : " ") + std::string(digits);
}

void WriteImportedMatrix(TextFile& file, const ImportedMatrix& matrix) {
  WriteMatrixLayout(file, static_cast<Int16>(matrix.rows), static_cast<Int16>(matrix.cols),
                    [&](int i, int j) {
                      const std::size_t at = static_cast<std::size_t>(i - 1) * matrix.cols + (j - 1);
                      file.Put(ExactRealItem(matrix.entries[at]));
                    });
}

namespace {

int Import(FileSystem& fs, const ImportRequest& request, std::ostream& out,
           std::ostream& err) {
  const std::string target = request.target.value_or(DefaultImportName(request.source));
  std::string text;
  switch (LoadText(fs, request.source, text)) {
    case Loaded::Done: break;
    case Loaded::Unreadable: return Refused(err, request.source + ": cannot be read");
    case Loaded::TooLarge: return Refused(err, request.source + ": the file is too large");
  }
  const ImportResult result = ReadExchangeText(text);
  if (!result.ok) return Refused(err, request.source + ": " + result.error);
  const ImportedMatrix& matrix = result.matrix;

  if (!IsRetrievableName(target)) {
    return Refused(err, target + ": RETRIEVE cannot name this file (at most 24 characters: "
                                 "upper-case letters, digits, ()[]+,-./:;)");
  }
  const FileStatus status = fs.Check(target);
  if (!status.validName) return Refused(err, target + ": not a usable file name");
  if (status.exists && !request.force) {
    return Refused(err, target + ": the file exists; --force replaces it");
  }
  if (Stopped(request)) return NotWritten(err, target + ": not written: the job was stopped");
  std::unique_ptr<FileChannel> channel =
      status.writable ? fs.OpenForWriting(target) : nullptr;
  if (!channel) return NotWritten(err, target + ": cannot be written");
  auto file = std::make_unique<TextFile>(std::move(channel), TextFile::Mode::Writing, target);
  WriteImportedMatrix(*file, matrix);
  if (Stopped(request)) {
    file.reset();  // discarded: the old file stays as it was
    return NotWritten(err, target + ": not written: the job was stopped");
  }
  if (!CloseFile(file)) {
    err << "quelmar: " << target << ": could not be written; nothing was changed\n";
    return 1;
  }

  out << "Wrote " << target << ": " << matrix.rows << " x " << matrix.cols << " matrix from "
      << request.source << '\n';
  if (!matrix.columnNames.empty()) {
    out << "Column names:";
    const char* separator = " ";
    for (const std::string& name : matrix.columnNames) {
      out << separator << name;
      separator = ", ";
    }
    out << '\n';
  }
  out.flush();
  if (!out) {
    return NotWritten(err, "standard output could not be written; " + target + " was written");
  }
  return 0;
}

}  // namespace

int RunImport(FileSystem& fs, const ImportRequest& request, std::ostream& out,
              std::ostream& err) {
  try {
    return Import(fs, request, out, err);
  } catch (...) {
    // Unwinding discarded any file still being written.
    ReportEscapedFailure(err, ": the job ends, with no file half-written");
    return 1;
  }
}

}  // namespace quelmar
