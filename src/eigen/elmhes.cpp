// ELMHES: reduction to upper Hessenberg form by stabilised elementary
// similarity transformations.
#include <cmath>

#include "eigen/eispack.hpp"
#include "linalg/pool_views.hpp"

namespace quelmar {

// ELMHES(A, N, LOW, IGH, INT)
//
// For m = low + 1 .. igh - 1: takes as pivot the entry of largest
// magnitude among A(m..igh, m - 1) (the first one on ties), exchanges rows
// and columns m and the pivot's row, and eliminates below the subdiagonal
// of column m - 1, applying each elimination as a similarity.
//
//   a    in/out  start of the n x n block (balanced by BALANC); on return
//                the Hessenberg matrix, with the multipliers stored below
//                the subdiagonal
//   n    in      order, at most kEigenMaxOrder
//   low  in      from BALANC
//   igh  in      from BALANC
//   INT  out     INT[m - 1] is the row interchanged with row m, for
//                m = low + 1 .. igh - 1; other entries are not touched
//
// Departures from the published routine: no leading-dimension argument
// (the leading dimension is n); the permutation vector is a fixed array of
// kEigenMaxOrder entries, entry m at INT[m - 1].
void ELMHES(EntryPool& pool, int a, int n, Int16 low, Int16 igh,
            std::array<Int16, kEigenMaxOrder>& INT) {
  const Block A{pool, a, n};

  const int la = igh - 1;
  const int kp1 = low + 1;
  for (int m = kp1; m <= la; ++m) {
    const int mm1 = m - 1;
    Real x = 0.0f;
    int i = m;
    for (int j = m; j <= igh; ++j) {
      if (std::fabs(A(j, mm1)) <= std::fabs(x)) continue;
      x = A(j, mm1);
      i = j;
    }

    INT[m - 1] = static_cast<Int16>(i);
    if (i != m) {
      // Interchange rows and columns of A.
      for (int j = mm1; j <= n; ++j) {
        Real y = A(i, j);
        A(i, j) = A(m, j);
        A(m, j) = y;
      }
      for (int j = 1; j <= igh; ++j) {
        Real y = A(j, i);
        A(j, i) = A(j, m);
        A(j, m) = y;
      }
    }

    if (x == 0.0f) continue;
    for (int r = m + 1; r <= igh; ++r) {
      Real y = A(r, mm1);
      if (y == 0.0f) continue;
      y = y / x;
      A(r, mm1) = y;
      for (int j = m; j <= n; ++j) A(r, j) = A(r, j) - y * A(m, j);
      for (int j = 1; j <= igh; ++j) A(j, m) = A(j, m) + y * A(j, r);
    }
  }
}

}  // namespace quelmar
