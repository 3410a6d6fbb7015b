// What the computing commands of EXEC01 have in common: where the matrix
// argument is, the effective rank, the column limit, reading an argument
// as stored, the singularity test and the small output pieces.
#pragma once

#include "base/types.hpp"

namespace quelmar {

struct Session;
struct ArgumentRecord;
struct MatrixHeader;
struct PivotVector;

namespace computing {

// The record of the first matrix argument: 2 when the optional leading
// rank was given (record 1 is then an Integer), else 1.
int MatrixRecord(const Session& s);

// min(rows, cols) of the matrix at record matrixRecord, lowered to the
// given rank when there is one. No numerical rank is estimated.
int EffectiveRank(const Session& s, int matrixRecord);

// More columns than the pivot vector can describe: reports 74 and returns
// true; the command must then end without creating anything.
bool TooManyColumns(Session& s, int cols);

// Element (i, j) of the argument as stored, read through its selection:
// the argument copy may already have been overwritten by a factorisation.
Real StoredElement(const Session& s, const ArgumentRecord& a, int i, int j);

// Factors are refused when 1 + rcond = 1 in double precision, or when
// rcond is NaN.
bool RefusedAsSingular(Real rcond);

// Each of count entries from position start with the number writer, one
// blank after each, then a line end.
void WriteVectorLine(Session& s, int start, int count);

// The closing line of Solve and Nullspace: a line end, the singular or the
// plural message, the name of the new matrix, a line end.
void WriteStoredAs(Session& s, bool plural, const char* singular,
                   const char* pluralText, const MatrixHeader& result);

void Solve(Session& s);
void Nullspace(Session& s);
// What Nullspace computes, without its checks and its output: SQRDC of
// the copy of A at record a (its scratch below the copy, as the command
// lays it out; pivots receives the column order), then the basis vectors
// for rank r into the columns of result (p x (p - r)).
void NullspaceBasis(Session& s, const ArgumentRecord& a, int r,
                    const MatrixHeader& result, PivotVector& pivots);
void Orthonormalize(Session& s);

}  // namespace computing
}  // namespace quelmar
