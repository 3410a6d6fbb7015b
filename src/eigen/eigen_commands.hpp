// The eigenvalue computation shared by Diagonalize and Dominant: the
// routines of eispack.hpp run on a command's argument copy, with their work
// areas in the free area directly below it, and the eigenvectors
// normalised.
#pragma once

#include "base/types.hpp"

namespace quelmar {

struct Session;
struct EntryPool;

// Where the computation keeps its vectors and its matrix of eigenvectors
// for the n x n argument copy at b. Every area lies below b:
//   scale  b - n      .. b - 1
//   wi     b - 2n     .. b - n - 1
//   wr     b - 3n     .. b - 2n - 1
//   z      b - 3n - n^2 .. b - 3n - 1   (n x n, leading dimension n)
struct EigenWorkAreas {
  int scale = 0;
  int wi = 0;
  int wr = 0;
  int z = 0;
};

EigenWorkAreas EigenAreasBelow(int b, int n);

// Number of entries the work areas take: 3n + n^2.
constexpr int EigenWorkSize(int n) { return 3 * n + n * n; }

// Scales each eigenvector of z so that its component of largest magnitude
// (the first one on ties) becomes exactly 1; a complex pair in columns k,
// k + 1 (wi(k) > 0) is divided by the real number of largest magnitude
// among its 2n components, column k first.
void NormaliseEigenvectors(EntryPool& pool, int n, const EigenWorkAreas& w);

// Balances, reduces and solves the n x n block at b (overwritten), leaving
// the eigenvalues in wr and wi and the normalised eigenvectors in z.
// Returns false after reporting "The eigenvalue computation failed to
// converge." when HQR2 gave up; the areas then hold nothing usable.
bool EigenCompute(Session& s, int b, int n);

}  // namespace quelmar
