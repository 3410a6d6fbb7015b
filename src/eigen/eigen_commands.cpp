// EXEC00: the eigenvalue commands Diagonalize and Dominant.
#include "eigen/eigen_commands.hpp"

#include <array>
#include <cmath>
#include <ostream>

#include "base/command_table.hpp"
#include "base/error_report.hpp"
#include "base/modules.hpp"
#include "base/session.hpp"
#include "eigen/eispack.hpp"
#include "workspace/matrix_display.hpp"
#include "workspace/number_format.hpp"
#include "workspace/session_store.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {

namespace {

Int16 Pos(int p) { return static_cast<Int16>(p); }

// The index of the component of largest magnitude among count entries
// from position first on, keeping the earliest on ties (a NaN never
// wins). Written as selects rather than a branch: which entry wins is
// data the processor cannot predict.
int LargestComponent(const EntryPool& pool, int first, int count) {
  int best = first;
  Real largest = std::fabs(pool[first]);
  for (int p = first + 1; p < first + count; ++p) {
    const Real magnitude = std::fabs(pool[p]);
    const bool larger = magnitude > largest;
    best = larger ? p : best;
    largest = larger ? magnitude : largest;
  }
  return best;
}

void DivideColumn(EntryPool& pool, int first, int n, Real divisor) {
  for (int p = first; p < first + n; ++p) pool[p] = pool[p] / divisor;
}

void Diagonalize(Session& s) {
  const ArgumentRecord& a = s.command.argument[1];
  const int n = a.rowCount;
  if (n > kEigenMaxOrder) {
    ReportError(s, kTooManyColumns, 0, 0);
    return;
  }
  // The result, with room for the three work vectors; the matrix of
  // eigenvectors shares positions with the result's entries until they are
  // written (see the copy below).
  MatrixHeader* result = CreateMatrix(s, n, n + 2, 3 * n, 2);
  if (result == nullptr) return;
  if (!EigenCompute(s, a.blockStart, n)) {
    DeleteMatrix(s.workspace, result);
    return;
  }
  result->kind = MatrixKind::Eigenvectors;
  result->sourceName = a.header->name;

  // The eigenvectors begin at least 2n positions above the result and the
  // eigenvalues above its last entry, so copying in increasing position
  // order reads every value before the result overwrites it.
  EntryPool& pool = s.workspace.pool;
  const EigenWorkAreas w = EigenAreasBelow(a.blockStart, n);
  const int start = result->start;
  for (int k = 0; k < n * n; ++k) pool[start + k] = pool[w.z + k];
  for (int k = 0; k < n; ++k) pool[start + n * n + k] = pool[w.wr + k];
  for (int k = 0; k < n; ++k) pool[start + n * n + n + k] = pool[w.wi + k];

  DisplayMatrix(s, result->start, Pos(n), Pos(n), 0, 0,
                MatrixKind::Eigenvectors);
}

// The eigenvalue of largest modulus, the first on ties; for a complex pair
// the member with positive imaginary part.
int DominantIndex(const EntryPool& pool, int n, const EigenWorkAreas& w) {
  int d = 1;
  Real best = 0.0f;
  for (int k = 1; k <= n; ++k) {
    const Real re = pool[w.wr + k - 1];
    const Real im = pool[w.wi + k - 1];
    const Real modulus = re * re + im * im;
    if (modulus > best) {
      best = modulus;
      d = k;
    }
  }
  if (pool[w.wi + d - 1] < 0.0f) d = d - 1;
  return d;
}

void Dominant(Session& s) {
  const ArgumentRecord& a = s.command.argument[1];
  const int n = a.rowCount;
  if (n > kEigenMaxOrder) {
    ReportError(s, kTooManyColumns, 0, 0);
    return;
  }
  if (!EnsureRoom(s, EigenWorkSize(n))) return;
  if (!EigenCompute(s, a.blockStart, n)) return;

  EntryPool& pool = s.workspace.pool;
  const EigenWorkAreas w = EigenAreasBelow(a.blockStart, n);
  const int d = DominantIndex(pool, n, w);
  const Real re = pool[w.wr + d - 1];
  const Real im = pool[w.wi + d - 1];
  const bool complex = im != 0.0f;
  const int column = w.z + (d - 1) * n;
  const int imaginaryColumn = column + n;

  // Shown with its components summing to 1 when that is possible.
  Real sum = 0.0f;
  for (int p = column; p < column + n; ++p) sum = sum + pool[p];
  if (static_cast<double>(sum) + 1.0 != 1.0) {
    DivideColumn(pool, column, n, sum);
    if (complex) DivideColumn(pool, imaginaryColumn, n, sum);
  }

  std::ostream& out = s.out();
  out << '\n';
  out << "This is the dominant eigenvalue of ";
  WriteMatrixName(s, a.header->name, 1);
  out << " and below it is its eigenvector.\n";
  out << "The eigenvector is stored in ";
  if (im > 0.0f) {
    out << "columns " << d << " and " << d + 1;
  } else {
    out << "column " << d;
  }
  out << " of the matrix of eigenvectors.\n\n";
  ScreenLine line(s);
  line.Number(re);
  if (complex) {
    line.Text(" + i(");
    line.Number(im);
    line.Text(")\n");
  }
  line.Text("\n\n");
  for (int i = 0; i < n; ++i) {
    line.Number(pool[column + i]);
    if (complex) {
      line.Text(" + i(");
      line.Number(pool[imaginaryColumn + i]);
      line.Char(')');
    }
    line.EndLine();
  }
  line.EndLine();
}

}  // namespace

EigenWorkAreas EigenAreasBelow(int b, int n) {
  EigenWorkAreas w;
  w.scale = b - n;
  w.wi = b - 2 * n;
  w.wr = b - 3 * n;
  w.z = b - 3 * n - n * n;
  return w;
}

void NormaliseEigenvectors(EntryPool& pool, int n, const EigenWorkAreas& w) {
  for (int k = 1; k <= n; ++k) {
    const Real wi = pool[w.wi + k - 1];
    const int column = w.z + (k - 1) * n;
    if (wi == 0.0f) {
      const Real largest = pool[LargestComponent(pool, column, n)];
      DivideColumn(pool, column, n, largest);
    } else if (wi > 0.0f) {
      // Columns k and k + 1 are adjacent: one scan of 2n entries.
      const Real largest = pool[LargestComponent(pool, column, 2 * n)];
      DivideColumn(pool, column, 2 * n, largest);
    }
  }
}

bool EigenCompute(Session& s, int b, int n) {
  EntryPool& pool = s.workspace.pool;
  const EigenWorkAreas w = EigenAreasBelow(b, n);
  Int16 low = 0;
  Int16 igh = 0;
  std::array<Int16, kEigenMaxOrder> interchanges{};
  bool failed = false;
  BALANC(pool, b, n, low, igh, w.scale);
  ELMHES(pool, b, n, low, igh, interchanges);
  ELTRAN(pool, b, n, low, igh, interchanges, w.z);
  HQR2(pool, b, n, low, igh, w.z, w.wr, w.wi, failed);
  if (failed) {
    ReportError(s, kNoConvergence, 0, 0);
    return false;
  }
  BALBAK(pool, n, low, igh, w.scale, w.z);
  NormaliseEigenvectors(pool, n, w);
  return true;
}

void EXEC00(Session& s) {
  switch (s.command.code) {
    case kDiagonalize:
      Diagonalize(s);
      break;
    case kDominant:
      Dominant(s);
      break;
    default:
      break;
  }
}

}  // namespace quelmar
