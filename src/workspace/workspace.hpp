// The workspace store: finding, creating, deleting and compacting the
// named matrices of the pool.
#pragma once

#include <cstdint>

#include "base/workspace_types.hpp"

namespace quelmar {

// A name as the command language makes them: a letter, then letters and
// digits, upper case, blank-padded. A matrix under any other name could
// never be typed, so it could never be used or deleted.
bool IsWellFormedName(const MatrixName& name);

// The first stored matrix, newest first, whose 10-character name equals
// text[0..length-1] followed by blanks; none for a name over 10 characters.
MatrixHeader* FindMatrix(const Workspace& ws, const char* text, int length);
MatrixHeader* FindMatrix(const Workspace& ws, const MatrixName& name);

// Makes the free area at least n entries large, compacting if necessary;
// false when even the compacted pool cannot hold them.
bool MakeRoom(Workspace& ws, int n);

// Why AllocateMatrix made no matrix.
enum class Shortage : std::uint8_t {
  None,
  TooLarge,  // beyond what a size can express, or past the end of the pool
  NoRoom,    // the free area cannot hold it even after compaction
};

// Creates a Plain matrix of the given name and size and makes it Newest;
// its entries are not initialised. extra: further entries the caller needs
// below LastFree while it fills the result (negative when the result is
// built over its own copies). Null, with the reason, when it cannot.
MatrixHeader* AllocateMatrix(Workspace& ws, int rows, int cols, int extra,
                             const MatrixName& name, Shortage& shortage);

// Moves every stored matrix down, in increasing order of start position,
// so that the free area is contiguous above them.
void CompactPool(Workspace& ws);

// Allocates a header with default fields, links it after Newest (between
// Newest and the oldest header) and makes it Newest. Reserves no entries
// and checks no room: CreateMatrix fills it in, and Restore gives it the
// start it read. The workspace owns it from now on.
MatrixHeader* LinkNewHeader(Workspace& ws);

// Unlinks and frees one header; its entries become a hole. Deleting the
// last header makes the whole pool free at once.
void DeleteMatrix(Workspace& ws, MatrixHeader* header);
void ClearWorkspace(Workspace& ws);

// 4096 minus the entries held by all stored matrices.
int WorkspaceRoom(const Workspace& ws);

}  // namespace quelmar
