#include "storage/export_command.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "base/characters.hpp"
#include "base/escaped_failure.hpp"
#include "base/types.hpp"
#include "storage/file_layer.hpp"
#include "storage/matrix_export.hpp"
#include "storage/matrix_files.hpp"
#include "storage/matrix_picture.hpp"
#include "storage/workspace_files.hpp"

namespace quelmar {
namespace {

using Format = ExportFormat;

constexpr const char* kStandardOutput = "-";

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
  if (extension == ".svg") return Format::Svg;
  return std::nullopt;
}

ExportOutcome Refuse(const std::string& name, const std::string& why) {
  return {2, "quelmar: " + name + ": " + why + "\n", ""};
}

ExportOutcome NotWritten(const std::string& name, const std::string& why) {
  return {1, "quelmar: " + name + ": " + why + "\n", ""};
}

struct MatrixContents {
  int rows = 0;
  int cols = 0;
  std::vector<Real> entries;  // row by row
  bool eigenvectors = false;  // a Diagonalize result of a workspace file
  std::string sourceName;     // the matrix it was made from
};

const char* FormatName(Format format) {
  switch (format) {
    case Format::Csv:
      return "csv";
    case Format::MatrixMarket:
      return "mtx";
    case Format::Svg:
      return "svg";
  }
  return "";
}

// The refusals of Retrieve and Restore before reading, in their order.
std::optional<ExportOutcome> OpenSource(FileSystem& fs, const std::string& name,
                                        std::unique_ptr<TextFile>& file) {
  const FileStatus status = fs.Check(name);
  if (!status.validName) return Refuse(name, "invalid file name");
  if (!status.exists) return Refuse(name, "file does not exist");
  if (!status.readable) return Refuse(name, "no permission to get data from this file");
  std::unique_ptr<FileChannel> channel = fs.OpenForReading(name);
  if (!channel) return Refuse(name, "the file could not be read");
  file = std::make_unique<TextFile>(std::move(channel), TextFile::Mode::Reading, name);
  return std::nullopt;
}

ExportOutcome Unreadable(const std::string& name, ReadOutcome outcome) {
  return Refuse(name, outcome == ReadOutcome::Failed ? "the file could not be read"
                                                     : "there is illegal data in the file");
}

// The refusals of Retrieve, in its order, as one line each.
std::optional<ExportOutcome> ReadMatrix(FileSystem& fs, const std::string& name,
                                        MatrixContents& matrix) {
  std::unique_ptr<TextFile> file;
  if (std::optional<ExportOutcome> refused = OpenSource(fs, name, file)) return refused;
  Int16 r = 0;
  Int16 c = 0;
  ReadOutcome outcome = ReadMatrixCounts(*file, r, c);
  if (outcome != ReadOutcome::Done) return Unreadable(name, outcome);
  // Retrieve would find no room for more; nor are so many entries read
  // into memory on a file's word.
  if (r * c > kPoolSize) {
    return Refuse(name, "more than " + std::to_string(kPoolSize) +
                            " entries, more than the workspace holds");
  }
  outcome = ReadMatrixEntries(*file, r, c, matrix.entries);
  if (outcome != ReadOutcome::Done) return Unreadable(name, outcome);
  (void)CloseFile(file);  // everything needed has been read
  matrix.rows = r;
  matrix.cols = c;
  return std::nullopt;
}

std::string UpperCased(std::string text) {
  for (char& ch : text) {
    if (IsLowerLetter(ch)) ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

// The refusals of Restore, then a name the file does not hold. Whatever
// the kind, the matrix is given as stored: a Diagonalize result with its
// n + 2 columns.
std::optional<ExportOutcome> ReadStoredMatrix(FileSystem& fs, const std::string& name,
                                              const std::string& matrixName,
                                              MatrixContents& matrix) {
  std::unique_ptr<TextFile> file;
  if (std::optional<ExportOutcome> refused = OpenSource(fs, name, file)) return refused;
  StoredWorkspace stored;
  const ReadOutcome outcome = ReadWorkspaceFile(*file, stored);
  if (outcome != ReadOutcome::Done) return Unreadable(name, outcome);
  (void)CloseFile(file);  // everything needed has been read
  const auto found = std::find_if(stored.headers.begin(), stored.headers.end(),
                                  [&](const StoredHeader& h) {
                                    return h.name.Trimmed() == matrixName;
                                  });
  if (found == stored.headers.end()) return Refuse(name, "no matrix named " + matrixName);
  // The pool holds a matrix column by column; the text is written row by
  // row. The reader has checked that the entries lie within the file.
  matrix.rows = found->rows;
  matrix.cols = found->cols;
  matrix.eigenvectors = found->kindCode == kEigenvectorsKindCode;
  if (matrix.eigenvectors) matrix.sourceName = found->sourceName.Trimmed();
  const auto r = static_cast<std::size_t>(found->rows);
  const auto c = static_cast<std::size_t>(found->cols);
  const auto first = static_cast<std::size_t>(found->start - 1);
  matrix.entries.reserve(r * c);
  for (std::size_t i = 0; i < r; ++i) {
    for (std::size_t j = 0; j < c; ++j) matrix.entries.push_back(stored.entries[first + j * r + i]);
  }
  return std::nullopt;
}

// --format, where given, must agree with an extension that names a format.
std::optional<ExportOutcome> ChooseFormat(const ExportRequest& request, Format& format) {
  const std::optional<Format> named =
      request.output == kStandardOutput ? std::nullopt : FormatOf(request.output);
  if (request.format && named && *named != *request.format) {
    return Refuse(request.output, std::string("the extension names another format than --format ") +
                                      FormatName(*request.format));
  }
  if (request.format) {
    format = *request.format;
  } else if (named) {
    format = *named;
  } else if (request.output == kStandardOutput) {
    return Refuse(request.output, "standard output needs --format csv, mtx or svg");
  } else {
    return Refuse(request.output, "unknown output format; use .csv, .mtx or .svg, or --format");
  }
  return std::nullopt;
}

// A matrix file's picture is titled with the file's own name, without its
// folder; one of a workspace file with the matrix's name.
PictureMatrix PictureOf(const ExportRequest& request, const std::optional<std::string>& matrixName,
                        const MatrixContents& matrix) {
  PictureMatrix picture;
  if (matrixName) {
    picture.name = *matrixName;
  } else {
    const std::size_t slash = request.source.rfind('/');
    picture.name = slash == std::string::npos ? request.source : request.source.substr(slash + 1);
  }
  picture.rows = matrix.rows;
  picture.cols = matrix.cols;
  picture.entries = matrix.entries;
  picture.eigenvectors = matrix.eigenvectors;
  picture.sourceName = matrix.sourceName;
  return picture;
}

ExportOutcome Export(FileSystem& fs, const ExportRequest& request) {
  const std::string& output = request.output;
  const auto stopped = [&] { return request.stopRequested != nullptr && request.stopRequested(); };
  Format format = Format::Csv;
  if (std::optional<ExportOutcome> refused = ChooseFormat(request, format)) return *refused;

  MatrixContents matrix;
  const std::optional<std::string> matrixName =
      request.matrixName ? std::optional(UpperCased(*request.matrixName)) : std::nullopt;
  std::optional<ExportOutcome> refused =
      matrixName ? ReadStoredMatrix(fs, request.source, *matrixName, matrix)
                 : ReadMatrix(fs, request.source, matrix);
  if (refused) return *refused;
  // A picture draws infinities and NaNs; the text formats cannot carry them.
  const std::optional<std::size_t> nonFinite =
      format == Format::Svg ? std::nullopt : FirstNonFinite(matrix.entries);
  if (const std::optional<std::size_t> k = nonFinite) {
    const auto cols = static_cast<std::size_t>(matrix.cols);
    return Refuse(request.source, "entry (" + std::to_string(*k / cols + 1) + ", " +
                                      std::to_string(*k % cols + 1) +
                                      ") is not finite; .csv and .mtx hold finite values only");
  }
  std::string text;
  if (format == Format::Csv) {
    text = CsvText(matrix.rows, matrix.cols, matrix.entries);
  } else if (format == Format::MatrixMarket) {
    text = MatrixMarketText(matrix.rows, matrix.cols, matrix.entries);
  } else {
    text = MatrixPictureSvg(PictureOf(request, matrixName, matrix));
  }
  if (output == kStandardOutput) {
    if (stopped()) return NotWritten("standard output", "not written: the job was stopped");
    // The data alone: a report there would mix with it.
    return {0, "", std::move(text)};
  }

  const FileStatus status = fs.Check(output);
  if (!status.validName) return Refuse(output, "invalid file name");
  // Without --force the file is made only if none of that name exists
  // when it takes its name, so a writer that loses a race is refused too.
  const auto exists = [&] {
    return ExportOutcome{2, "quelmar: " + output + " exists; --force replaces it\n", ""};
  };
  if (status.exists && !request.force) return exists();
  if (!status.writable) return NotWritten(output, "no permission to put data in this file");
  if (stopped()) return NotWritten(output, "not written: the job was stopped");
  std::unique_ptr<FileChannel> channel =
      request.force ? fs.OpenForWriting(output) : fs.OpenForCreating(output);
  if (!channel && !request.force && fs.Check(output).exists) return exists();
  if (!channel) return NotWritten(output, "the file could not be written");
  // The new text takes the old file's place only at a successful close.
  auto file = std::make_unique<TextFile>(std::move(channel), TextFile::Mode::Writing, output);
  (void)file->Put(text);
  // A stop asked for up to the moment the file would take its name
  // abandons it: the old file stays as it was.
  if (!file->CloseUnless(request.stopRequested)) {
    if (stopped()) return NotWritten(output, "not written: the job was stopped");
    if (file->NameTaken()) return exists();
    return NotWritten(output, "the file could not be written");
  }
  const std::string from = matrixName ? *matrixName + " in " + request.source : request.source;
  return {0,
          "Wrote " + output + ": " + std::to_string(matrix.rows) + " x " +
              std::to_string(matrix.cols) + " matrix from " + from + "\n",
          ""};
}

}  // namespace

ExportOutcome RunExport(FileSystem& fs, const ExportRequest& request) {
  try {
    return Export(fs, request);
  } catch (...) {
    // Unwinding discarded any file still being written.
    std::ostringstream err;
    ReportEscapedFailure(err, ": the job ends, with no file half-written");
    return {1, err.str(), ""};
  }
}

ExportOutcome ExportMatrixFile(FileSystem& fs, const std::string& matrixFile,
                               const std::string& output, bool force,
                               bool (*stopRequested)()) {
  ExportRequest request;
  request.source = matrixFile;
  request.output = output;
  request.force = force;
  request.stopRequested = stopRequested;
  return RunExport(fs, request);
}

}  // namespace quelmar
