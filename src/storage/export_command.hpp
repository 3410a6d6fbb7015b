// The --export job: a matrix file, read as Retrieve reads it, written to a
// file whose extension chooses the format (.csv or .mtx, in any case).
#pragma once

#include <string>

#include "interpreter/base/file_system.hpp"

namespace quelmar {

struct ExportOutcome {
  // 0 written; 2 the matrix file or the arguments refused; 1 the output
  // could not be written, the job was stopped before it was in place, or
  // an exception ended the job. Nothing is written but at 0.
  int status = 0;
  std::string message;  // one line: for standard output at 0, else standard error
};

// An existing output file is replaced only when force is set. Names are
// used as given, of any length, relative to the current folder.
// stopRequested, when given, asks whether the job should stop (a signal
// came): then the new file is abandoned unless it is already in place.
ExportOutcome ExportMatrixFile(FileSystem& fs, const std::string& matrixFile,
                               const std::string& output, bool force,
                               bool (*stopRequested)() = nullptr);

}  // namespace quelmar
