// What the matrix-file and workspace-file commands share: the reports for
// a data file that did not read or write as it should.
#pragma once

#include <memory>

#include "storage/file_layer.hpp"

namespace quelmar {

struct Session;

// Reports why reading stopped before the file said all it had to: text
// that is not an item of the kind asked for, or an early end, is illegal
// data; a platform failure is a file that could not be read.
void ReportUnreadableFile(Session& s, ReadOutcome outcome);

// Closes a file that was written; when the new text could not be kept
// (a write or the close failed) reports it and returns false. The old file
// of that name, if any, is then untouched.
bool FinishWrittenFile(Session& s, std::unique_ptr<TextFile>& file);

}  // namespace quelmar
