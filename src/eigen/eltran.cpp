// ELTRAN: accumulation of the transformations used by ELMHES.
#include "eigen/eispack.hpp"
#include "linalg/pool_views.hpp"

namespace quelmar {

// ELTRAN(A, N, LOW, IGH, INT, Z)
//
// Forms the matrix of the stabilised elementary similarity transformations
// that ELMHES applied: Z starts as the identity; for mp = igh - 1 down to
// low + 1, column mp below the diagonal receives the multipliers
// A(mp + 1..igh, mp - 1), and the interchange ELMHES recorded for row mp
// is applied. Outside rows and columns low..igh, Z is the identity.
//
//   a    in   start of the n x n block as ELMHES left it
//   n    in   order, at most kEigenMaxOrder
//   low  in   from BALANC
//   igh  in   from BALANC
//   INT  in   the interchanges recorded by ELMHES (entry m at INT[m - 1])
//   z    out  start of an n x n block that receives the transformation
//
// Departures from the published routine: no leading-dimension argument
// (the leading dimension is n); the permutation vector is a fixed array of
// kEigenMaxOrder entries. A recorded row outside mp..igh, which ELMHES
// never produces, is taken as no interchange, so that Z is never
// addressed outside its block.
void ELTRAN(EntryPool& pool, int a, int n, Int16 low, Int16 igh,
            const std::array<Int16, kEigenMaxOrder>& INT, int z) {
  const Block A{pool, a, n};
  const Block Z{pool, z, n};

  // Initialise Z to the identity matrix.
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) Z(i, j) = 0.0f;
    Z(j, j) = 1.0f;
  }

  for (int mp = igh - 1; mp >= low + 1; --mp) {
    for (int i = mp + 1; i <= igh; ++i) Z(i, mp) = A(i, mp - 1);

    const int i = INT[mp - 1];
    if (i <= mp || i > igh) continue;
    for (int j = mp; j <= igh; ++j) {
      Z(mp, j) = Z(i, j);
      Z(i, j) = 0.0f;
    }
    Z(i, mp) = 1.0f;
  }
}

}  // namespace quelmar
