#include "storage/export_command.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "interpreter/base/escaped_failure.hpp"
#include "interpreter/base/types.hpp"
#include "storage/file_layer.hpp"
#include "storage/matrix_export.hpp"
#include "storage/matrix_files.hpp"

namespace quelmar {
namespace {

enum class Format { Csv, MatrixMarket };

std::optional<Format> FormatOf(const std::string& output) {
  const std::size_t slash = output.rfind('/');
  const std::size_t point = output.rfind('.');
  if (point == std::string::npos || (slash != std::string::npos && point < slash)) {
    return std::nullopt;
  }
  std::string extension = output.substr(point);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  if (extension == ".csv") return Format::Csv;
  if (extension == ".mtx") return Format::MatrixMarket;
  return std::nullopt;
}

ExportOutcome Refuse(const std::string& name, const std::string& why) {
  return {2, "quelmar: " + name + ": " + why + "\n"};
}

ExportOutcome NotWritten(const std::string& name, const std::string& why) {
  return {1, "quelmar: " + name + ": " + why + "\n"};
}

struct MatrixContents {
  int rows = 0;
  int cols = 0;
  std::vector<Real> entries;  // row by row
};

// The refusals of Retrieve, in its order, as one line each.
std::optional<ExportOutcome> ReadMatrix(FileSystem& fs, const std::string& name,
                                        MatrixContents& matrix) {
  const FileStatus status = fs.Check(name);
  if (!status.validName) return Refuse(name, "invalid file name");
  if (!status.exists) return Refuse(name, "file does not exist");
  if (!status.readable) return Refuse(name, "no permission to get data from this file");
  std::unique_ptr<FileChannel> channel = fs.OpenForReading(name);
  if (!channel) return Refuse(name, "the file could not be read");
  auto file = std::make_unique<TextFile>(std::move(channel), TextFile::Mode::Reading, name);
  const auto unreadable = [&](ReadOutcome outcome) {
    return Refuse(name, outcome == ReadOutcome::Failed ? "the file could not be read"
                                                       : "there is illegal data in the file");
  };
  Int16 r = 0;
  Int16 c = 0;
  ReadOutcome outcome = ReadMatrixCounts(*file, r, c);
  if (outcome != ReadOutcome::Done) return unreadable(outcome);
  // Retrieve would find no room for more; nor are so many entries read
  // into memory on a file's word.
  if (r * c > kPoolSize) {
    return Refuse(name, "more than " + std::to_string(kPoolSize) +
                            " entries, more than the workspace holds");
  }
  outcome = ReadMatrixEntries(*file, r, c, matrix.entries);
  if (outcome != ReadOutcome::Done) return unreadable(outcome);
  (void)CloseFile(file);  // everything needed has been read
  matrix.rows = r;
  matrix.cols = c;
  return std::nullopt;
}

ExportOutcome Export(FileSystem& fs, const std::string& matrixFile, const std::string& output,
                     bool force, bool (*stopRequested)()) {
  const auto stopped = [&] { return stopRequested != nullptr && stopRequested(); };
  const std::optional<Format> format = FormatOf(output);
  if (!format) return Refuse(output, "unknown output format; use .csv or .mtx");

  MatrixContents matrix;
  if (std::optional<ExportOutcome> refused = ReadMatrix(fs, matrixFile, matrix)) return *refused;
  if (const std::optional<std::size_t> k = FirstNonFinite(matrix.entries)) {
    const auto cols = static_cast<std::size_t>(matrix.cols);
    return Refuse(matrixFile, "entry (" + std::to_string(*k / cols + 1) + ", " +
                                  std::to_string(*k % cols + 1) +
                                  ") is not finite; .csv and .mtx hold finite values only");
  }

  const FileStatus status = fs.Check(output);
  if (!status.validName) return Refuse(output, "invalid file name");
  // Without --force the file is made only if none of that name exists
  // when it takes its name, so a writer that loses a race is refused too.
  const auto exists = [&] { return Refuse(output, "file exists; use --force to replace it"); };
  if (status.exists && !force) return exists();
  if (!status.writable) return NotWritten(output, "no permission to put data in this file");
  if (stopped()) return NotWritten(output, "not written: the job was stopped");
  std::unique_ptr<FileChannel> channel =
      force ? fs.OpenForWriting(output) : fs.OpenForCreating(output);
  if (!channel && !force && fs.Check(output).exists) return exists();
  if (!channel) return NotWritten(output, "the file could not be written");
  // The new text takes the old file's place only at a successful close.
  auto file = std::make_unique<TextFile>(std::move(channel), TextFile::Mode::Writing, output);
  (void)file->Put(*format == Format::Csv ? CsvText(matrix.rows, matrix.cols, matrix.entries)
                                        : MatrixMarketText(matrix.rows, matrix.cols, matrix.entries));
  // A stop asked for up to the moment the file would take its name
  // abandons it: the old file stays as it was.
  if (!file->CloseUnless(stopRequested)) {
    if (stopped()) return NotWritten(output, "not written: the job was stopped");
    if (file->NameTaken()) return exists();
    return NotWritten(output, "the file could not be written");
  }
  return {0, "wrote the " + std::to_string(matrix.rows) + " x " +
                 std::to_string(matrix.cols) + " matrix of " + matrixFile + " to " + output + "\n"};
}

}  // namespace

ExportOutcome ExportMatrixFile(FileSystem& fs, const std::string& matrixFile,
                               const std::string& output, bool force,
                               bool (*stopRequested)()) {
  try {
    return Export(fs, matrixFile, output, force, stopRequested);
  } catch (...) {
    // Unwinding discarded any file still being written.
    std::ostringstream err;
    ReportEscapedFailure(err, ": the job ends, with no file half-written");
    return {1, err.str()};
  }
}

}  // namespace quelmar
