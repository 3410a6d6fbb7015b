// The workspace as data: the pool of 4096 single-precision entries, the
// headers of the named matrices that live in it, and the position of an
// element in a column-major block. The session holds a Workspace and the
// numerical routines see its pool; the operations on it are the store's.
//
// Stored matrices are allocated upward from FirstFree; argument copies and
// scratch blocks downward from LastFree. Positions are 1-based, as they are
// observable in workspace files and pool layouts.
#pragma once

#include <array>

#include "base/types.hpp"

namespace quelmar {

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
  // Headers of deleted matrices kept for the next ones (linked through
  // older, at most kSpareHeaders): most commands make and delete a few,
  // and a fresh allocation each time cost more than a small product.
  MatrixHeader* spare = nullptr;
  int spareCount = 0;
  static constexpr int kSpareHeaders = 8;
  // Headers ever linked: one more tells a watcher that a matrix was made,
  // even one that took the place (and the address) of another.
  long long linked = 0;

  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace();

  bool Empty() const { return newest == nullptr; }
  int FreeArea() const { return lastFree - firstFree + 1; }
};

}  // namespace quelmar
