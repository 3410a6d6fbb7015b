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

// Retrieve takes file names of at most this many characters.
constexpr std::size_t kLongestTargetName = 24;

bool IsRetrievableCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("()[]+,-./:;").find(c) != std::string_view::npos;
}

// The source opened for reading, or null when it cannot be read. It is
// read a line at a time: nothing bounds its size, and what is held stays
// small whatever it is.
std::unique_ptr<TextFile> OpenSource(FileSystem& fs, const std::string& name) {
  if (!fs.Check(name).readable) return nullptr;
  std::unique_ptr<FileChannel> channel = fs.OpenForReading(name);
  if (!channel) return nullptr;
  return std::make_unique<TextFile>(std::move(channel), TextFile::Mode::Reading);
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
  std::unique_ptr<TextFile> source = OpenSource(fs, request.source);
  if (!source) return Refused(err, request.source + ": cannot be read");
  const ImportResult result = ReadExchangeFile(*source);
  (void)CloseFile(source);  // only read: nothing to keep or lose
  if (!result.ok) return Refused(err, request.source + ": " + result.error);
  const ImportedMatrix& matrix = result.matrix;

  if (!IsRetrievableName(target)) {
    return Refused(err, target + ": RETRIEVE cannot name this file (at most 24 characters: "
                                 "upper-case letters, digits, ()[]+,-./:;)");
  }
  const FileStatus status = fs.Check(target);
  if (!status.validName) return Refused(err, target + ": not a usable file name");
  // Without --force the file is made only if none of that name exists
  // when it takes its name, so a writer that loses a race is refused too.
  const auto exists = [&] {
    return Refused(err, target + ": the file exists; --force replaces it");
  };
  if (status.exists && !request.force) return exists();
  if (Stopped(request)) return NotWritten(err, target + ": not written: the job was stopped");
  std::unique_ptr<FileChannel> channel =
      !status.writable ? nullptr
      : request.force  ? fs.OpenForWriting(target)
                       : fs.OpenForCreating(target);
  if (!channel && !request.force && fs.Check(target).exists) return exists();
  if (!channel) return NotWritten(err, target + ": cannot be written");
  auto file = std::make_unique<TextFile>(std::move(channel), TextFile::Mode::Writing, target);
  WriteImportedMatrix(*file, matrix);
  // A stop asked for up to the moment the file would take its name
  // abandons it: the old file stays as it was.
  if (!file->CloseUnless(request.stopRequested)) {
    if (Stopped(request)) return NotWritten(err, target + ": not written: the job was stopped");
    if (file->NameTaken()) return exists();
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
  if (!matrix.rowNames.empty()) {
    out << "Row names:";
    const char* separator = " ";
    for (const std::string& name : matrix.rowNames) {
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
