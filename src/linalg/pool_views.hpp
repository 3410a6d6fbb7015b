// 1-based views of pool blocks, so that the LINPACK and EISPACK routines
// read as their published text: A(i, j) of a column-major block and X(k)
// of a vector. Every pool position is an int, in the views as in the
// routines' signatures.
#pragma once

#include "base/workspace_types.hpp"

namespace quelmar {

// A matrix whose element (1, 1) is at x, with leading dimension rows.
struct Block {
  EntryPool& pool;
  int x;
  int rows;

  int At(int i, int j) const { return ElementPosition(x, i, j, rows); }
  Real& operator()(int i, int j) const { return pool[At(i, j)]; }
};

// A vector whose element 1 is at v.
struct Vector {
  EntryPool& pool;
  int v;

  int At(int k) const { return v + k - 1; }
  Real& operator()(int k) const { return pool[At(k)]; }
};

}  // namespace quelmar
