// The Fortran intrinsics the published LINPACK and EISPACK routines call,
// in single precision: AMAX1, SIGN and MIN0. Both families include this
// header, so each intrinsic is written once.
#pragma once

#include <cmath>

#include "interpreter/base/types.hpp"

namespace quelmar {

// a if a > b, else b.
inline Real AMAX1(Real a, Real b) { return a > b ? a : b; }

// The sign SIGN gives |a| for a NaN b, which the Fortran intrinsic leaves
// open.
enum class NanSign { kPlus, kMinus };

// |a| with the sign of b: -|a| if b < 0, else |a|, so that b = -0 counts
// as positive. For a NaN b the sign is the one nan names: kPlus (the
// default) in LINPACK and kMinus in HQR2, the choices their results were
// computed with; for a finite a the two differ in value.
inline Real SIGN(Real a, Real b, NanSign nan = NanSign::kPlus) {
  const bool negative = nan == NanSign::kMinus ? !(b >= 0.0f) : b < 0.0f;
  return negative ? -std::fabs(a) : std::fabs(a);
}

// i if j > i, else j.
inline Int16 MIN0(Int16 i, Int16 j) { return j > i ? i : j; }

}  // namespace quelmar
