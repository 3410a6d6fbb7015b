// Nullspace and Orthonormalize run the Householder transformations over
// many basis vectors at once. The whole pool afterwards (result, argument
// copies, scratch vectors) and the output must be, bit for bit, what one
// SQRSL call per basis vector leaves (a NaN where it has a NaN): here that
// form is written out and both run on the same sessions, on random
// matrices of many shapes and ranks, with zero columns and rows,
// selections and non-finite entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/bit_cast.hpp"
#include "linalg/computing_commands.hpp"
#include "linalg/linpack.hpp"
#include "support/typed_session.hpp"

namespace quelmar {
namespace {

using computing::EffectiveRank;
using computing::MatrixRecord;
using computing::StoredElement;

// One SQRSL call per basis vector, in the command's order.
void NullspaceOneByOne(Session& s) {
  const int k = MatrixRecord(s);
  const ArgumentRecord& a = s.command.argument[k];
  const int n = a.rowCount;
  const int p = a.colCount;
  const int r = EffectiveRank(s, k);
  if (r == p) {
    s.out() << "\nThe nullspace is the zero subspace.\n";
    return;
  }
  if (computing::TooManyColumns(s, p)) return;
  MatrixHeader* result = CreateMatrix(s, p, p - r, 2 * p + 2 * n, k + 1);
  if (result == nullptr) return;
  EntryPool& pool = s.workspace.pool;
  const int qraux = a.blockStart - p;
  const int work = qraux - p;
  const int y = work - n;
  const int qty = y - n;
  PivotVector pivots;
  SQRDC(pool, a.blockStart, n, p, qraux, pivots, work, true);
  const int count = p - r;
  for (int m = r + 1; m <= p; ++m) {
    const int t = m - r;
    for (int i = 1; i <= n; ++i) {
      pool[y + i - 1] = StoredElement(s, a, i, pivots[m]);
    }
    SQRSL(pool, a.blockStart, n, r, qraux, y, 0, qty, work, qty, true);
    const int v = ElementPosition(result->start, 1, t, p);
    for (int c = 0; c < p; ++c) pool[v + c] = 0.0f;
    for (int i = 1; i <= r; ++i) pool[v + pivots[i] - 1] = pool[work + i - 1];
    pool[v + pivots[m] - 1] = -1.0f;
    s.out() << '\n';
    if (count > 1) {
      s.out() << "Basis vector number " << t << ":\n";
    } else {
      s.out() << "The basis vector:\n";
    }
    computing::WriteVectorLine(s, v, p);
  }
  computing::WriteStoredAs(s, count > 1,
                           "This basis vector is stored as the column of ",
                           "These basis vectors are stored as the columns of ",
                           *result);
}

void OrthonormalizeOneByOne(Session& s) {
  const int k = MatrixRecord(s);
  const ArgumentRecord& a = s.command.argument[k];
  const int n = a.rowCount;
  const int p = a.colCount;
  const int r = EffectiveRank(s, k);
  if (computing::TooManyColumns(s, p)) return;
  MatrixHeader* result = CreateMatrix(s, n, r, 2 * p + n, k + 1);
  if (result == nullptr) return;
  EntryPool& pool = s.workspace.pool;
  const int qraux = a.blockStart - p;
  const int work = qraux - p;
  const int y = qraux - n;
  PivotVector pivots;
  SQRDC(pool, a.blockStart, n, p, qraux, pivots, work, true);
  for (int m = 1; m <= r; ++m) {
    for (int i = 1; i <= n; ++i) pool[y + i - 1] = i == m ? 1.0f : 0.0f;
    SQRSL(pool, a.blockStart, n, r, qraux, y,
          ElementPosition(result->start, 1, m, n), y, 0, 0, false);
  }
}

struct Run : TypedSession {
  Run() { s.settings.echoOn = false; }

  void Store(const char* name, int n, int p, const std::vector<float>& a) {
    TypedSession::Store(name, n, p, [&](int i, int j) { return a[(j - 1) * n + (i - 1)]; });
  }

  // Parses the command; then either executes it or runs the given form.
  void Command(const std::string& typed, void (*oneByOne)(Session&)) {
    Type(typed + "\n");
    GetCommand(s);
    ASSERT_NE(s.command.code, 3) << typed;
    if (oneByOne == nullptr) {
      ExecuteCommand(s);
    } else {
      oneByOne(s);
    }
  }
};

struct Shape {
  int n;
  int p;
};

const Shape kShapes[] = {{1, 1},  {1, 4},   {2, 2},   {2, 5},  {3, 3},
                         {4, 2},  {5, 9},   {7, 7},   {8, 8},  {9, 9},
                         {12, 5}, {16, 16}, {17, 20}, {20, 17}, {25, 25}};

// ZeroRows: the lower half of the rows zero, so that a stated rank above
// the true one meets exact zeros on the diagonal of R.
enum class Entries { Random, ZeroColumn, ZeroRows, Infinite };

std::vector<float> Matrix(std::mt19937& random, int n, int p,
                          Entries entries) {
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> a(n * p);
  for (float& x : a) x = uniform(random);
  if (entries == Entries::ZeroColumn && p > 1) {
    for (int i = 0; i < n; ++i) a[n * (p / 2) + i] = 0.0f;
  }
  if (entries == Entries::ZeroRows) {
    for (int j = 0; j < p; ++j) {
      for (int i = (n + 1) / 2; i < n; ++i) a[n * j + i] = 0.0f;
    }
  }
  if (entries == Entries::Infinite) {
    a[n * p - 1] = std::numeric_limits<float>::infinity();
  }
  return a;
}

void ExpectSameOutcome(const std::string& command, const Run& together,
                       const Run& oneByOne) {
  EXPECT_EQ(together.out.str(), oneByOne.out.str()) << command;
  EXPECT_EQ(together.s.workspace.firstFree, oneByOne.s.workspace.firstFree);
  EXPECT_EQ(together.s.workspace.lastFree, oneByOne.s.workspace.lastFree);
  int differing = 0;
  for (int k = 1; k <= kPoolSize; ++k) {
    const std::uint32_t mine =
        quelmar::BitCast<std::uint32_t>(together.s.workspace.pool[k]);
    const std::uint32_t theirs =
        quelmar::BitCast<std::uint32_t>(oneByOne.s.workspace.pool[k]);
    // Which NaN comes through is the compiler's choice, and nothing in the
    // program tells NaNs apart.
    const bool bothNaN = std::isnan(together.s.workspace.pool[k]) &&
                         std::isnan(oneByOne.s.workspace.pool[k]);
    if (mine != theirs && !bothNaN && ++differing <= 3) {
      ADD_FAILURE() << command << ": pool position " << k << " holds "
                    << together.s.workspace.pool[k] << ", one by one "
                    << oneByOne.s.workspace.pool[k];
    }
  }
  EXPECT_EQ(differing, 0) << command;
}

// The commands to try on an n x p matrix A: every rank for small
// matrices, a few otherwise, and a selection of A.
std::vector<std::string> Commands(const char* word, int n, int p) {
  const int full = n < p ? n : p;
  std::vector<std::string> commands = {std::string(word) + " a r"};
  for (int rank = 0; rank <= full; ++rank) {
    if (full <= 9 || rank <= 2 || rank >= full - 2 || rank == full / 2) {
      commands.push_back(std::string(word) + " " + std::to_string(rank) +
                         " a r");
    }
  }
  if (n > 1 && p > 1) {
    commands.push_back(std::string(word) + " a(2-" + std::to_string(n) +
                       ",1-" + std::to_string(p - 1) + ") r");
  }
  return commands;
}

void Compare(const char* word, void (*oneByOne)(Session&)) {
  std::mt19937 random(29);
  for (const Shape& shape : kShapes) {
    for (Entries entries :
         {Entries::Random, Entries::ZeroColumn, Entries::ZeroRows,
          Entries::Infinite}) {
      const std::vector<float> a = Matrix(random, shape.n, shape.p, entries);
      for (const std::string& command : Commands(word, shape.n, shape.p)) {
        Run together;
        Run single;
        together.Store("A", shape.n, shape.p, a);
        single.Store("A", shape.n, shape.p, a);
        together.Command(command, nullptr);
        single.Command(command, oneByOne);
        ExpectSameOutcome(command + " on " + std::to_string(shape.n) + " x " +
                              std::to_string(shape.p),
                          together, single);
      }
    }
  }
}

TEST(BasisSideBySideTest, OrthonormalizeLeavesThePoolAsOneCallPerColumn) {
  Compare("ort", OrthonormalizeOneByOne);
}

TEST(BasisSideBySideTest, NullspaceLeavesThePoolAsOneCallPerVector) {
  Compare("nul", NullspaceOneByOne);
}

}  // namespace
}  // namespace quelmar
