// EXEC10: Add, Subtract, ScalarMultiply, LinearlyCombine, Multiply,
// Exponentiate and Transpose.
//
// Every result is created before any entry is computed and then written
// entry by entry from the argument copies (column-major, lda = rowCount).
// An entry computed by one expression is rounded to single precision once,
// when it is stored; a sum of products keeps its running sum in single
// precision and rounds it after every term. Overflow is not trapped: an
// entry that leaves the single-precision range becomes an infinity.
#include <utility>

#include "base/command_table.hpp"
#include "base/modules.hpp"
#include "base/session.hpp"
#include "linalg/product_sums.hpp"
#include "workspace/session_store.hpp"

namespace quelmar {
namespace {

// The linear-index commands: the shapes of A and B agree, so one pass
// through k = 0..rows*cols-1 of both copies covers every entry.
void Elementwise(Session& s, int code) {
  const bool scalarFirst = code == kScalarMultiply || code == kLinearlyCombine;
  const int aIndex = scalarFirst ? 2 : 1;
  const ArgumentRecord& a = s.command.argument[aIndex];
  const int nameIndex = code == kLinearlyCombine ? 5 : 3;
  MatrixHeader* h = CreateMatrix(s, a.rowCount, a.colCount, 0, nameIndex);
  if (h == nullptr) return;
  EntryPool& pool = s.workspace.pool;
  const int n = a.rowCount * a.colCount;
  for (int k = 0; k < n; ++k) {
    const Real ak = pool[a.blockStart + k];
    Real result = 0.0f;
    switch (code) {
      case kAdd: result = pool[s.command.argument[2].blockStart + k] + ak; break;
      case kSubtract: result = ak - pool[s.command.argument[2].blockStart + k]; break;
      case kScalarMultiply: result = ak * s.command.argument[1].real; break;
      case kLinearlyCombine: {
        const Real bk = pool[s.command.argument[4].blockStart + k];
        result = RoundedSum(static_cast<double>(ak) * s.command.argument[1].real,
                            static_cast<double>(bk) * s.command.argument[3].real);
        break;
      }
      default: break;
    }
    pool[h->start + k] = result;
  }
}

void Multiply(Session& s) {
  const ArgumentRecord& a = s.command.argument[1];
  const ArgumentRecord& b = s.command.argument[2];
  MatrixHeader* h = CreateMatrix(s, a.rowCount, b.colCount, 0, 3);
  if (h == nullptr) return;
  MultiplyBlocks(s.workspace.pool, a.blockStart, a.rowCount, a.rowCount,
                 a.colCount, b.blockStart, b.rowCount, b.colCount, h->start);
}

// Left-to-right binary powering. P starts as the argument copy; W is the
// block of n*n entries just below it. Each pass squares P into W, and when
// the next bit of e is one multiplies by A into the other block; the two
// blocks swap roles after every product. W may overlap the new result,
// which is written only at the end, by a copy toward lower positions.
void Exponentiate(Session& s) {
  const ArgumentRecord& a = s.command.argument[1];
  const int e = s.command.argument[2].integer;
  const int n = a.rowCount;
  MatrixHeader* h = CreateMatrix(s, n, n, 0, 3);
  if (h == nullptr) return;
  EntryPool& pool = s.workspace.pool;
  int p = a.blockStart;
  int w = a.blockStart - n * n;
  int cur = 1;
  int c = 1;
  while (e / c > 1) c *= 2;
  while (e > cur) {
    cur *= 2;
    c /= 2;
    MultiplyBlocks(pool, p, n, n, n, p, n, n, w);
    std::swap(p, w);
    if (e > cur && e / c - cur == 1) {
      ++cur;
      // A from the stored matrix through the selection: the copy may be
      // W by now and already overwritten.
      const MatrixHeader& stored = *a.header;
      const int aStart =
          ElementPosition(stored.start, a.firstRow, a.firstCol, stored.rows);
      MultiplyBlocks(pool, p, n, n, n, aStart, stored.rows, n, w);
      std::swap(p, w);
    }
  }
  for (int k = 0; k < n * n; ++k) pool[h->start + k] = pool[p + k];
}

// Entries move unchanged: entry (i, j) of the cols x rows result is A(j, i).
void Transpose(Session& s) {
  const ArgumentRecord& a = s.command.argument[1];
  const int rows = a.colCount;
  const int cols = a.rowCount;
  MatrixHeader* h = CreateMatrix(s, rows, cols, 0, 2);
  if (h == nullptr) return;
  EntryPool& pool = s.workspace.pool;
  for (int j = 1; j <= cols; ++j) {
    for (int i = 1; i <= rows; ++i) {
      pool[ElementPosition(h->start, i, j, rows)] =
          pool[ElementPosition(a.blockStart, j, i, a.rowCount)];
    }
  }
}

}  // namespace

void EXEC10(Session& s) {
  switch (s.command.code) {
    case kAdd:
    case kSubtract:
    case kScalarMultiply:
    case kLinearlyCombine: Elementwise(s, s.command.code); break;
    case kMultiply: Multiply(s); break;
    case kExponentiate: Exponentiate(s); break;
    case kTranspose: Transpose(s); break;
    default: break;
  }
}

}  // namespace quelmar
