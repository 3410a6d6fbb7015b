// The --export job: a matrix file, read as Retrieve reads it, written to a
// file whose extension chooses the format (.csv or .mtx, in any case).
#pragma once

#include <string>

#include "interpreter/base/file_system.hpp"

namespace quelmar {

struct ExportOutcome {
  int status = 0;       // 0 written, 2 refused and nothing written
  std::string message;  // one line: for standard output at 0, else standard error
};

// An existing output file is replaced only when force is set. Names are
// used as given, of any length, relative to the current folder.
ExportOutcome ExportMatrixFile(FileSystem& fs, const std::string& matrixFile,
                               const std::string& output, bool force);

}  // namespace quelmar
