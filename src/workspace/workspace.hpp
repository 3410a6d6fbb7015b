// The workspace store: the pool of 4096 single-precision entries and the
// directory of named matrices that live in it.
//
// Stored matrices are allocated upward from FirstFree; argument copies and
// scratch blocks downward from LastFree. Positions are 1-based, as they are
// observable in workspace files and pool layouts.
#pragma once

#include <array>
#include <memory>

#include "interpreter/types.hpp"

namespace quelmar {

struct Session;

struct MatrixHeader {
  MatrixHeader* newer = nullptr;  // from Newest it leads to the oldest
  MatrixHeader* older = nullptr;  // from the oldest it leads to Newest
  MatrixName name;
  Int16 start = 0;
  Int16 rows = 0;
  Int16 cols = 0;
  Int16 count = 0;
  MatrixKind kind = MatrixKind::Plain;
  MatrixName sourceName;  // for Eigenvectors and Reduced only
};

// The pool, addressed 1..4096; index 0 is never used.
struct EntryPool {
  std::array<Real, kPoolSize + 1> entry{};

  Real& operator[](int position) { return entry[position]; }
  const Real& operator[](int position) const { return entry[position]; }
};

// Element (i, j) of a column-major block whose element (1, 1) is at start.
constexpr int ElementPosition(int start, int i, int j, int lda) {
  return start + (i - 1) + (j - 1) * lda;
}

struct Workspace {
  EntryPool pool;
  Int16 firstFree = 1;
  Int16 lastFree = kPoolSize;
  MatrixHeader* newest = nullptr;

  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace();

  bool Empty() const { return newest == nullptr; }
  int FreeArea() const { return lastFree - firstFree + 1; }
};

struct ArgumentRecord;

// The first stored matrix, newest first, whose 10-character name equals
// text[0..length-1] followed by blanks; none for a name over 10 characters.
MatrixHeader* FindMatrix(const Workspace& ws, const char* text, int length);
MatrixHeader* FindMatrix(const Workspace& ws, const MatrixName& name);

// Makes the free area at least n entries large, compacting if necessary.
// On failure reports 63 and turns the command into Cancel.
bool EnsureRoom(Session& s, int n);

// Moves every stored matrix down, in increasing order of start position,
// so that the free area is contiguous above them.
void CompactPool(Workspace& ws);

// Creates a Plain matrix named after the new name of argument record
// nameArgument (1-based) and makes it Newest. Entries are not initialised.
// extra: further entries the caller needs below LastFree while it fills
// the result (negative when the result is built over its own copies).
// Returns the header, or nullptr (with the ErrorFlag set) on failure; a
// request above 32766 entries leaves the command code alone, a request the
// free area cannot hold even after compaction turns it into Cancel.
MatrixHeader* CreateMatrix(Session& s, int rows, int cols, int extra,
                           int nameArgument);

// Creates a matrix under an explicit name; the form CreateMatrix uses.
MatrixHeader* CreateNamedMatrix(Session& s, int rows, int cols, int extra,
                                const MatrixName& name);

// Allocates a header with default fields, links it after Newest (between
// Newest and the oldest header) and makes it Newest. Reserves no entries
// and checks no room: CreateMatrix fills it in, and Restore gives it the
// start it read. The workspace owns it from now on.
MatrixHeader* LinkNewHeader(Workspace& ws);

// Unlinks and frees one header; its entries become a hole. Deleting the
// last header makes the whole pool free at once.
void DeleteMatrix(Workspace& ws, MatrixHeader* header);
void ClearWorkspace(Workspace& ws);

// Gives an existing-matrix argument its column-major copy below LastFree.
// Returns false (command canceled) when it does not fit.
bool CopyArgumentBlock(Session& s, ArgumentRecord& record);

// 4096 minus the entries held by all stored matrices.
int WorkspaceRoom(const Workspace& ws);

// Settles the selection of an Eigenvectors argument: narrows it to the
// eigenvector columns 1..n and never splits a complex pair at either edge.
// Then sets rowCount and colCount from the selection (for any kind).
void SelectEigenvectorColumns(const Workspace& ws, ArgumentRecord& record);

}  // namespace quelmar
