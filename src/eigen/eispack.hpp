// The eigenvalue routines: balancing, reduction to upper Hessenberg form,
// accumulation of the reduction, the double-shift QR algorithm with
// eigenvectors, and the back-transformation of the balancing.
//
// All of them work in single precision on column-major n x n blocks of the
// pool with leading dimension n: element (i, j) of the block at position s
// is pool[ElementPosition(s, i, j, n)]. A vector at position v has element
// i at v + i - 1; the routines address both through the views of
// linalg/pool_views.hpp, as the LINPACK routines do. Pool positions and
// the order n are int, as in linpack.hpp. LOW, IGH and the interchanges
// in INT are not positions but row numbers that one routine records for
// the next; they are Int16, like the pivot records of LINPACK, as outputs
// and inputs alike. Results come back through the block, the vector or a
// reference argument. The routines allocate nothing, print nothing and
// keep no state.
//
// The call order of the eigenvalue computation, with blocks that do not
// overlap, is BALANC, ELMHES, ELTRAN, HQR2 and, only when HQR2 succeeded,
// BALBAK. Each routine's header in its .cpp file says where it departs from
// the published text.
#pragma once

#include <array>

#include "base/types.hpp"
#include "base/workspace_types.hpp"

namespace quelmar {

// The permutation vector of ELMHES and ELTRAN has room for this many
// entries, which bounds the order of every matrix handed to these routines.
constexpr int kEigenMaxOrder = 50;

// BALANC(A, N, LOW, IGH, SCALE): balances the n x n block at a in place.
// low, igh (out) bound the rows and columns that were not isolated; the
// n-vector at scale (out) receives the exchange indices and scale factors.
void BALANC(EntryPool& pool, int a, int n, Int16& low, Int16& igh,
            int scale);

// ELMHES(A, N, LOW, IGH, INT): reduces rows and columns low..igh of the
// block at a (in/out) to upper Hessenberg form; the multipliers stay below
// the subdiagonal. INT[m - 1] (out) is the row interchanged with row m.
void ELMHES(EntryPool& pool, int a, int n, Int16 low, Int16 igh,
            std::array<Int16, kEigenMaxOrder>& INT);

// ELTRAN(A, N, LOW, IGH, INT, Z): builds in the block at z (out) the product
// of the transformations ELMHES recorded in the block at a and in INT (in).
void ELTRAN(EntryPool& pool, int a, int n, Int16 low, Int16 igh,
            const std::array<Int16, kEigenMaxOrder>& INT, int z);

// HQR2(H, N, LOW, IGH, Z, WR, WI, failed): eigenvalues of the Hessenberg
// block at h (destroyed) into the n-vectors at wr and wi (out), and the
// eigenvectors, multiplied by the block at z (in/out), into z. failed (out)
// is true when an eigenvalue needed more than 30 iterations; then wr, wi,
// h and z hold intermediate values.
void HQR2(EntryPool& pool, int h, int n, Int16 low, Int16 igh, int z,
          int wr, int wi, bool& failed);

// BALBAK(N, LOW, IGH, SCALE, Z): undoes the balancing recorded by BALANC in
// low, igh and the vector at scale (in) on all n columns of the block at z
// (in/out).
void BALBAK(EntryPool& pool, int n, Int16 low, Int16 igh, int scale,
            int z);

}  // namespace quelmar
