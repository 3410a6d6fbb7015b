// The --export job: a matrix file, read as Retrieve reads it, or one
// matrix of a workspace file, read as Restore reads it, written as CSV,
// Matrix Market or an SVG picture to a file or to standard output.
#pragma once

#include <optional>
#include <string>

#include "base/file_system.hpp"

namespace quelmar {

enum class ExportFormat { Csv, MatrixMarket, Svg };

struct ExportRequest {
  std::string source;  // a matrix file, or a workspace file when matrixName is set
  // The matrix of the workspace file, upper-cased here as a session
  // upper-cases a typed name.
  std::optional<std::string> matrixName;
  std::string output;  // "-": standard output
  // Required for "-"; for a file it must agree with an extension .csv,
  // .mtx or .svg, and it alone decides for any other name.
  std::optional<ExportFormat> format;
  // An existing output file is replaced only when force is set.
  bool force = false;
  // When given, asks whether the job should stop (a signal came): then
  // the new file is abandoned unless it is already in place.
  bool (*stopRequested)() = nullptr;
};

struct ExportOutcome {
  // 0 written; 2 the source or the arguments refused; 1 the output could
  // not be written, the job was stopped before it was in place, or an
  // exception ended the job. Nothing is written but at 0.
  int status = 0;
  // One line: for standard output at 0 (empty when the data goes there),
  // else for standard error.
  std::string message;
  // At 0 with output "-": the text for standard output, which the caller
  // writes.
  std::string data;
};

// Names are used as given, of any length, relative to the current folder.
ExportOutcome RunExport(FileSystem& fs, const ExportRequest& request);

// A matrix file to a file named by its extension.
ExportOutcome ExportMatrixFile(FileSystem& fs, const std::string& matrixFile,
                               const std::string& output, bool force,
                               bool (*stopRequested)() = nullptr);

}  // namespace quelmar
