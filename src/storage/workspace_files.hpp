// The reader of a workspace file, shared by Restore and the export job.
#pragma once

#include <vector>

#include "base/types.hpp"
#include "storage/file_layer.hpp"

namespace quelmar {

// The kind code of a Diagonalize result in a workspace file.
inline constexpr Int16 kEigenvectorsKindCode = 2;

// One header as the file gives it.
struct StoredHeader {
  MatrixName name;
  Int16 start = 0;
  Int16 rows = 0;
  Int16 cols = 0;
  Int16 kindCode = 0;  // 1 plain (or less), 2 eigenvectors, 3 reduced
  MatrixName sourceName;

  int Count() const { return rows * cols; }
};

struct StoredWorkspace {
  Int16 firstFree = 1;
  std::vector<Real> entries;  // positions 1 .. firstFree - 1
  std::vector<StoredHeader> headers;  // in file order, newest first
};

// Reads and checks the whole file: Done, or what stopped it (Illegal for
// text or values that break the format, FileEnded, Failed). Whatever
// Restore would refuse is refused here.
ReadOutcome ReadWorkspaceFile(TextFile& file, StoredWorkspace& stored);

}  // namespace quelmar
