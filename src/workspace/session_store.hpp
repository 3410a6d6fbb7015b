// The store's operations on the session's workspace that report to the
// user or work on argument records: room for a command, new matrices named
// by their arguments, and the copies of matrix arguments.
#pragma once

#include "base/session.hpp"

namespace quelmar {

// Makes the free area at least n entries large, compacting if necessary.
// On failure reports 63 and turns the command into Cancel.
bool EnsureRoom(Session& s, int n);

// Creates a Plain matrix named after the new name of argument record
// nameArgument (1-based) and makes it Newest, as AllocateMatrix does.
// Returns the header, or nullptr (with the ErrorFlag set) on failure; a
// request above 32766 entries leaves the command code alone, a request the
// free area cannot hold even after compaction turns it into Cancel.
MatrixHeader* CreateMatrix(Session& s, int rows, int cols, int extra,
                           int nameArgument);

// Creates a matrix under an explicit name; the form CreateMatrix uses.
MatrixHeader* CreateNamedMatrix(Session& s, int rows, int cols, int extra,
                                const MatrixName& name);

// Gives an existing-matrix argument its column-major copy below LastFree.
// Returns false (command canceled) when it does not fit.
bool CopyArgumentBlock(Session& s, ArgumentRecord& record);

// Settles the selection of an Eigenvectors argument: narrows it to the
// eigenvector columns 1..n and never splits a complex pair at either edge.
// Then sets rowCount and colCount from the selection (for any kind).
void SelectEigenvectorColumns(const Workspace& ws, ArgumentRecord& record);

}  // namespace quelmar
