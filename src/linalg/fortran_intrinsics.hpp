// The Fortran intrinsics the published LINPACK and EISPACK routines call,
// in single precision: AMAX1, SIGN and MIN0. Both families include this
// header, so each intrinsic is written once.
#pragma once

#include <cmath>

#include "base/types.hpp"

namespace quelmar {

// a if a > b, else b.
inline Real AMAX1(Real a, Real b) { return a > b ? a : b; }

// |a| with the sign of b: -|a| if b < 0, else |a|. So b = -0 counts as
// positive, and so does a NaN b, which the Fortran intrinsic leaves open:
// SGECO can hand SIGN a finite a with a NaN b, and takes |a|.
inline Real SIGN(Real a, Real b) {
  return b < 0.0f ? -std::fabs(a) : std::fabs(a);
}

// i if j > i, else j.
inline Int16 MIN0(Int16 i, Int16 j) { return j > i ? i : j; }

}  // namespace quelmar
