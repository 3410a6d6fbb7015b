// What the file commands share: opening a file to write, the reports for
// a data file that did not read or write as it should, and making a matrix
// read from a file.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "storage/file_layer.hpp"

namespace quelmar {

struct Session;

// Writes the text of a matrix file: the counts r and c on the first line,
// then one line per row, each element followed by a blank. writeEntry(i, j)
// writes the item of element (i, j), both counted from 1; a failed write
// shows at the close.
void WriteMatrixLayout(TextFile& file, Int16 r, Int16 c,
                       const std::function<void(int i, int j)>& writeEntry);

// Reports why reading stopped before the file said all it had to: text
// that is not an item of the kind asked for, or an early end, is illegal
// data; a platform failure is a file that could not be read.
// The reader of a matrix file, shared by Retrieve and the export job:
// the two counts (a negative one is Illegal), then rows x cols real items
// row by row. The values are set only when the outcome is Done; the caller
// bounds rows x cols before it asks for the entries.
ReadOutcome ReadMatrixCounts(TextFile& file, Int16& rows, Int16& cols);
ReadOutcome ReadMatrixEntries(TextFile& file, int rows, int cols, std::vector<Real>& entries);

void ReportUnreadableFile(Session& s, ReadOutcome outcome);

// Opens the file that Save or Store writes. Refuses (report 80) the
// temporary storage file that this run's Append holds open, under any name
// that leads to it, since the end of the run would replace what was
// written; reports a file that cannot be opened. Null in both cases, and
// then nothing was written.
std::unique_ptr<TextFile> OpenFileToWrite(Session& s, const FileName& name);

// Closes a file that was written; when the new text could not be kept
// (a write or the close failed) reports it and returns false. The old file
// of that name, if any, is then untouched.
bool FinishWrittenFile(Session& s, std::unique_ptr<TextFile>& file);

// Before the entries of an r x c matrix are read: more entries than the
// pool holds can never fit, and CreateMatrix refuses them with its own
// report. False when reading must stop there.
bool MayFitThePool(Session& s, int r, int c);

// Makes the new matrix, named by argument 2, from its entries given row by
// row; false when there is no room (reported). Reading every entry before
// this is called means a faulty file leaves no trace in the workspace.
bool CreateFromRows(Session& s, int r, int c, const std::vector<Real>& entries);

}  // namespace quelmar
