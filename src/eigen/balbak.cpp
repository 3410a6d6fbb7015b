// BALBAK: back-transformation of eigenvectors after BALANC.
#include <cmath>

#include "eigen/eispack.hpp"
#include "linalg/pool_views.hpp"

namespace quelmar {

// BALBAK(N, LOW, IGH, SCALE, Z)
//
// Turns the eigenvectors of the balanced matrix into those of the original
// one: when igh > low, rows low..igh of Z are multiplied by their scale
// factors; then, for i = low - 1 down to 1 and i = igh + 1 up to n, rows i
// and SCALE(i) of Z are exchanged.
//
//   n      in      order; also the number of columns of Z transformed
//   low    in      from BALANC
//   igh    in      from BALANC
//   scale  in      start of the n-vector BALANC filled
//   z      in/out  start of the n x n block of eigenvectors (from HQR2)
//
// Departures from the published routine: no leading-dimension argument
// and no column count (all n columns are transformed). The exchange index,
// an exact integer as BALANC stores it, is converted by rounding; a value
// that is not a row number 1..n, which BALANC never stores, leaves the row
// in place rather than converting a non-finite value or addressing rows
// outside the block.
void BALBAK(EntryPool& pool, int n, Int16 low, Int16 igh, int scale,
            int z) {
  const Block Z{pool, z, n};
  const Vector SCALE{pool, scale};

  const int m = n;
  if (m == 0) return;
  if (igh != low) {
    for (int i = low; i <= igh; ++i) {
      const Real s = SCALE(i);
      for (int j = 1; j <= m; ++j) Z(i, j) = Z(i, j) * s;
    }
  }

  // For i = low - 1 step -1 until 1, igh + 1 step 1 until n.
  for (int ii = 1; ii <= n; ++ii) {
    int i = ii;
    if (i >= low && i <= igh) continue;
    if (i < low) i = low - ii;
    const Real v = SCALE(i);
    if (!(v >= 1.0f && v <= static_cast<Real>(n))) continue;
    const int k = static_cast<int>(std::lround(v));
    if (k == i) continue;
    for (int j = 1; j <= m; ++j) {
      const Real s = Z(i, j);
      Z(i, j) = Z(k, j);
      Z(k, j) = s;
    }
  }
}

}  // namespace quelmar
