// EXEC01: the computing commands Reduce, Invert, Solve, Nullspace and
// Orthonormalize. This file holds the entry, the frame they share, and
// Reduce and Invert; Solve is in solve_commands.cpp, Nullspace and
// Orthonormalize in nullspace_commands.cpp.
//
// Every command works on the argument copies the interpreter made at the
// top of the free pool. Its scratch vectors lie directly below the lowest
// copy, each below the previous one, and CreateMatrix is asked for exactly
// the room they need beside the result; where that room is negative the
// result is built over the copies, so it is written only after the copies
// have been used for the last time.
#include "linalg/computing_commands.hpp"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "base/command_table.hpp"
#include "base/error_report.hpp"
#include "base/modules.hpp"
#include "base/session.hpp"
#include "linalg/blas.hpp"
#include "linalg/linpack.hpp"
#include "workspace/matrix_display.hpp"
#include "workspace/number_format.hpp"
#include "workspace/session_store.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {

namespace computing {

int MatrixRecord(const Session& s) {
  return s.command.argument[1].kind == RecordKind::Integer ? 2 : 1;
}

int EffectiveRank(const Session& s, int matrixRecord) {
  const ArgumentRecord& a = s.command.argument[matrixRecord];
  int r = a.rowCount < a.colCount ? a.rowCount : a.colCount;
  if (matrixRecord == 2 && s.command.argument[1].integer < r) {
    r = s.command.argument[1].integer;
  }
  return r;
}

bool TooManyColumns(Session& s, int cols) {
  if (cols <= kPivotCount) return false;
  ReportError(s, kTooManyColumns, 0, 0);
  return true;
}

Real StoredElement(const Session& s, const ArgumentRecord& a, int i, int j) {
  const MatrixHeader& h = *a.header;
  return s.workspace.pool[ElementPosition(h.start, a.firstRow + i - 1,
                                          a.firstCol + j - 1, h.rows)];
}

bool RefusedAsSingular(Real rcond) {
  // A NaN estimate (from infinite entries) says nothing about the factors
  // being usable; it fails every comparison, so it is named on its own.
  if (std::isnan(rcond)) return true;
  const double sum = 1.0 + static_cast<double>(rcond);
  return sum == 1.0;
}

void WriteVectorLine(Session& s, int start, int count) {
  ScreenLine line(s);
  for (int i = 0; i < count; ++i) {
    line.Number(s.workspace.pool[start + i]);
    line.Char(' ');
  }
  line.EndLine();
}

void WriteStoredAs(Session& s, bool plural, const char* singular,
                   const char* pluralText, const MatrixHeader& result) {
  s.out() << '\n' << (plural ? pluralText : singular) << result.name.Trimmed()
          << '\n';
}

}  // namespace computing

namespace {

using computing::StoredElement;
using computing::TooManyColumns;
// The determinant mantissa with two decimals in at least five characters.
// It is 0 or of magnitude 1..10; a zero left by a negative factor is
// written without its sign.
void WriteMantissa(Session& s, Real mantissa) {
  if (!std::isfinite(mantissa)) {
    // The words of the number writer, not the C library's ("-nan").
    const char* word = std::isnan(mantissa) ? "NaN" : mantissa < 0 ? "-Inf" : "Inf";
    char text[32];
    std::snprintf(text, sizeof text, "%5s", word);
    s.out() << text;
    return;
  }
  const double value = mantissa == 0.0f ? 0.0 : static_cast<double>(mantissa);
  char text[32];
  std::snprintf(text, sizeof text, "%5.2f", value);
  s.out() << text;
}

// Puts A as stored back into its copy, which SGECO has overwritten.
void RefreshCopy(Session& s, const ArgumentRecord& a) {
  for (int j = 1; j <= a.colCount; ++j) {
    for (int i = 1; i <= a.rowCount; ++i) {
      s.workspace.pool[ElementPosition(a.blockStart, i, j, a.rowCount)] =
          StoredElement(s, a, i, j);
    }
  }
}

// Reduce A: for a square A the condition estimate and the determinant,
// then the QR decomposition with column pivoting, stored as a Reduced
// matrix and shown as R.
void Reduce(Session& s) {
  const ArgumentRecord& a = s.command.argument[1];
  const int n = a.rowCount;
  const int p = a.colCount;
  if (TooManyColumns(s, p)) return;
  MatrixHeader* result = CreateMatrix(s, n, p, 2 * p - n * p, 2);
  if (result == nullptr) return;

  EntryPool& pool = s.workspace.pool;
  const int qraux = a.blockStart - p;  // also SGECO's z: n = p there
  const int work = qraux - p;
  PivotVector pivots;
  if (n == p) {
    Real rcond = 0.0f;
    SGECO(pool, a.blockStart, n, pivots, rcond, qraux);
    Determinant det{};
    SGEDI_DET(pool, a.blockStart, n, pivots, det);
    s.out() << "\nR-condition = " << FormatSevenDigitScientific(rcond)
            << "  Determinant = ";
    WriteMantissa(s, det[0]);
    s.out() << 'E' << static_cast<int>(det[1]) << '\n';
    RefreshCopy(s, a);
  }
  SQRDC(pool, a.blockStart, n, p, qraux, pivots, work, true);
  SCOPY(pool, n * p, a.blockStart, result->start);
  result->kind = MatrixKind::Reduced;
  result->sourceName = a.header->name;

  std::ostream& out = s.out();
  out << '\n';
  WriteMatrixName(s, a.header->name, 1);
  out << ", with columns rearranged in the order";
  for (int j = 1; j <= p; ++j) out << ' ' << pivots[j];
  out << ", is row equivalent to:\n";
  DisplayMatrix(s, result->start, static_cast<Int16>(n), static_cast<Int16>(p),
                0, 0, MatrixKind::Reduced);
}

// Invert A. The result may lie over the copy of A, so only the n entries
// of z need to be free beside it; the inverse is copied down at the end.
void Invert(Session& s) {
  const ArgumentRecord& a = s.command.argument[1];
  const int n = a.rowCount;
  if (TooManyColumns(s, a.colCount)) return;
  MatrixHeader* result = CreateMatrix(s, n, n, n - n * n, 2);
  if (result == nullptr) return;

  EntryPool& pool = s.workspace.pool;
  const int z = a.blockStart - n;
  PivotVector pivots;
  Real rcond = 0.0f;
  SGECO(pool, a.blockStart, n, pivots, rcond, z);
  if (computing::RefusedAsSingular(rcond)) {
    ReportError(s, kSingular, 0, 0);
    DeleteMatrix(s.workspace, s.workspace.newest);
    return;
  }
  SGEDI_INV(pool, a.blockStart, n, pivots, z);
  // The result starts below the copy; an ascending copy is safe.
  SCOPY(pool, n * n, a.blockStart, result->start);
}

}  // namespace

void EXEC01(Session& s) {
  switch (s.command.code) {
    case kNullspace: computing::Nullspace(s); break;
    case kInvert: Invert(s); break;
    case kOrthonormalize: computing::Orthonormalize(s); break;
    case kReduce: Reduce(s); break;
    case kSolve: computing::Solve(s); break;
    default: break;
  }
}

}  // namespace quelmar
