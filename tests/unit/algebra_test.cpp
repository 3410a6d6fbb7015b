// The algebraic commands from the inside: matrices are placed in the
// workspace by hand, the commands are typed, and the stored results are
// compared bit for bit where the order of operations decides the value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/bit_cast.hpp"
#include "support/typed_session.hpp"

namespace quelmar {
namespace {

using Entries = std::vector<Real>;  // row by row

Real Pow2(int e) { return std::ldexp(1.0f, e); }

std::uint32_t Bits(Real x) { return quelmar::BitCast<std::uint32_t>(x); }

class AlgebraTest : public TypedSessionTest {
 protected:
  MatrixHeader* Store(const char* name, int rows, int cols,
                      const Entries& byRows) {
    return TypedSession::Store(name, rows, cols, [&](int i, int j) {
      return byRows.empty() ? 0.0f : byRows.at((i - 1) * cols + (j - 1));
    });
  }

  // The read-execute loop of a run, on the workspace as it stands: the
  // start of a run would clear it.
  std::string Run(const std::string& typed) { return RunCommands(typed); }

  // The stored matrix, row by row; fails the test if it is missing or has
  // another shape.
  Entries Result(const char* name, int rows, int cols) {
    const MatrixHeader* h = Find(name);
    if (h == nullptr) {
      ADD_FAILURE() << name << " was not stored";
      return {};
    }
    EXPECT_EQ(h->rows, rows) << name;
    EXPECT_EQ(h->cols, cols) << name;
    EXPECT_EQ(h->kind, MatrixKind::Plain) << name;
    Entries byRows;
    for (int i = 1; i <= h->rows; ++i) {
      for (int j = 1; j <= h->cols; ++j) {
        byRows.push_back(At(h, i, j));
      }
    }
    return byRows;
  }

  int MatrixCount() const { return static_cast<int>(Headers().size()); }
};

void ExpectSameBits(const Entries& actual, const Entries& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); ++k) {
    EXPECT_EQ(Bits(actual[k]), Bits(expected[k]))
        << "entry " << k << ": " << actual[k] << " instead of "
        << expected[k];
  }
}

// ---------------------------------------------------------------------------
// Add, Subtract, ScalarMultiply, LinearlyCombine

TEST_F(AlgebraTest, EntrywiseCommandsWorkThroughEveryEntry) {
  const Entries a = {1.5f, -2.0f, 0.1f, 7.0f, 3e38f, -0.25f};
  const Entries b = {0.2f, 3.0f, -0.1f, 1.0f, 3e38f, 0.75f};
  Store("A", 2, 3, a);
  Store("B", 2, 3, b);
  Entries sum, difference, scaled, combined;
  for (std::size_t k = 0; k < a.size(); ++k) {
    sum.push_back(b[k] + a[k]);
    difference.push_back(a[k] - b[k]);
    scaled.push_back(a[k] * -1.5f);
    // Both products are exact in double and so is their sum here.
    combined.push_back(static_cast<Real>(static_cast<double>(a[k]) * 0.5 +
                                         static_cast<double>(b[k]) * -4.0));
  }
  Run("add a b s\nsub a b d\nsca -1.5 a m\nlin .5 a -4 b l\n");
  ExpectSameBits(Result("S", 2, 3), sum);
  ExpectSameBits(Result("D", 2, 3), difference);
  ExpectSameBits(Result("M", 2, 3), scaled);
  ExpectSameBits(Result("L", 2, 3), combined);
  // 3e38 + 3e38 and 3e38 - 3e38: overflow and cancellation do not stop it.
  EXPECT_EQ(Result("S", 2, 3)[4], std::numeric_limits<Real>::infinity());
  EXPECT_EQ(Result("D", 2, 3)[4], 0.0f);
}

TEST_F(AlgebraTest, LinearCombinationIsRoundedOnceFromTheExactValue) {
  // a*A(1) = (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 lies exactly halfway between
  // two singles, and b*B(1) = 2^-30 tips the exact sum upwards. Rounding
  // each product first would give 1 + 2^-11 (tie to even, then the small
  // term is lost).
  const Real third = 1.0f + Pow2(-12);
  Store("F", 1, 2, {third, Pow2(-15)});
  Store("A", 1, 2, {third, 3.0f});
  Store("B", 1, 2, {Pow2(-15), -1.0f});
  Run("lin f(1,1) a f(1,2) b c\n");
  const Real roundedOnce = 1.0f + Pow2(-11) + Pow2(-23);
  const Real roundedTwice = third * third + Pow2(-15) * Pow2(-15);
  ASSERT_NE(Bits(roundedOnce), Bits(roundedTwice));
  // Second entry: 3 (1 + 2^-12) - 2^-15 = 3 + 23 * 2^-15, exact.
  ExpectSameBits(Result("C", 1, 2), {roundedOnce, 3.0f + 23.0f * Pow2(-15)});
}

TEST_F(AlgebraTest, CombinationWithOneAndMinusOneIsTheDifference) {
  const Entries a = {1.0f, 2.5f, -3.0f, 0.1f};
  const Entries b = {0.5f, 2.5f, 4.0f, 0.3f};
  Store("A", 2, 2, a);
  Store("B", 2, 2, b);
  Run("lin 1 a -1 b c\nsub a b d\n");
  ExpectSameBits(Result("C", 2, 2), Result("D", 2, 2));
}

TEST_F(AlgebraTest, EntrywiseCommandsReadTheSelectedBlocks) {
  Store("A", 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  Store("B", 2, 4, {10, 20, 30, 40, 50, 60, 70, 80});
  Run("add a(2-3,1-2) b(1-2,3-4) c\nsca a(3,3) b(2,2-4) d\n");
  ExpectSameBits(Result("C", 2, 2), {34, 45, 77, 88});
  ExpectSameBits(Result("D", 1, 3), {540, 630, 720});
}

// ---------------------------------------------------------------------------
// Multiply

TEST_F(AlgebraTest, ProductSumsInSinglePrecisionFromTheFirstTerm) {
  // 1 + 2^-24 rounds back to 1 at every step; a sum kept in double, or one
  // taken from the last term, would end at 1 + 2^-23.
  Store("A", 1, 3, {1.0f, Pow2(-24), Pow2(-24)});
  Store("B", 3, 1, {1.0f, 1.0f, 1.0f});
  Run("mul a b c\n");
  ExpectSameBits(Result("C", 1, 1), {1.0f});
}

TEST_F(AlgebraTest, ProductTermAndRunningSumAreRoundedTogether) {
  // The second term x*y = 2^-24 + 2^-48 - 2^-71 is just above half a unit
  // of 1: added exactly to the sum it rounds up; rounded on its own first it
  // would become 2^-24 and the tie would go back down to 1.
  const Real x = (1.0f + Pow2(-23)) * Pow2(-12);
  const Real y = (1.0f - Pow2(-24)) * Pow2(-12);
  Store("A", 1, 2, {1.0f, x});
  Store("B", 2, 1, {1.0f, y});
  Run("mul a b c\n");
  ASSERT_EQ(Bits(1.0f + x * y), Bits(1.0f));
  ExpectSameBits(Result("C", 1, 1), {1.0f + Pow2(-23)});
}

TEST_F(AlgebraTest, ProductShapes) {
  struct Case {
    const char* line;
    const char* name;
    int rows, cols;
    Entries expected;
  };
  Store("R", 1, 3, {1, 2, 3});
  Store("K", 3, 1, {4, 5, 6});
  Store("A", 2, 3, {1, 2, 3, 4, 5, 6});
  Store("B", 3, 2, {7, 8, 9, 10, 11, 12});
  const Case cases[] = {
      {"mul r k c1\n", "C1", 1, 1, {32}},
      {"mul k r c2\n", "C2", 3, 3, {4, 8, 12, 5, 10, 15, 6, 12, 18}},
      {"mul a b c3\n", "C3", 2, 2, {58, 64, 139, 154}},
      {"mul b a c4\n", "C4", 3, 3, {39, 54, 69, 49, 68, 87, 59, 82, 105}},
      {"mul a(2,) b(,2) c5\n", "C5", 1, 1, {154}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Run(c.line);
    ExpectSameBits(Result(c.name, c.rows, c.cols), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Exponentiate

TEST_F(AlgebraTest, PowersOfAnIntegerMatrixAreExact) {
  // Powers of [[1,1],[1,0]] hold Fibonacci numbers: A^e = [[F(e+1), F(e)],
  // [F(e), F(e-1)]], exact in single precision for these exponents.
  Store("A", 2, 2, {1, 1, 1, 0});
  std::vector<Real> fib = {0, 1};
  while (fib.size() < 40) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
  for (int e : {1, 2, 3, 4, 5, 6, 7, 8, 13, 16, 31}) {
    SCOPED_TRACE(e);
    Run("exp a " + std::to_string(e) + " p\n");
    ExpectSameBits(Result("P", 2, 2),
                   {fib[e + 1], fib[e], fib[e], fib[e - 1]});
    Run("del p\n");
  }
}

TEST_F(AlgebraTest, PowerFollowsLeftToRightBinaryPowering) {
  // For a 1 x 1 matrix every product is one rounded multiplication, so the
  // order of squarings and multiplications by A shows in the result.
  const Real a = 1.1f;
  Store("A", 1, 1, {a});
  const Real a2 = a * a;
  struct Case {
    int e;
    Real expected;
  };
  const Case cases[] = {
      {1, a},
      {2, a2},
      {3, a2 * a},
      {5, (a2 * a2) * a},          // squarings at 2 and 4, then A
      {6, (a2 * a) * (a2 * a)},    // A after the first squaring, then square
      {7, ((a2 * a) * (a2 * a)) * a},
      {9, ((a2 * a2) * (a2 * a2)) * a},
  };
  bool orderShows = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e);
    Real naive = a;
    for (int k = 2; k <= c.e; ++k) naive = naive * a;
    orderShows = orderShows || Bits(naive) != Bits(c.expected);
    Run("exp a " + std::to_string(c.e) + " p\n");
    ExpectSameBits(Result("P", 1, 1), {c.expected});
    Run("del p\n");
  }
  EXPECT_TRUE(orderShows) << "choose an a whose powers round differently";
}

TEST_F(AlgebraTest, PowerOfASelectionMultipliesByThatBlock) {
  // The block rows/columns 2..3 of M is [[2,1],[1,1]]; its powers are
  // [[F(2e+1), F(2e)], [F(2e), F(2e-1)]]. Multiplying by the whole stored
  // matrix, or by the overwritten copy, would give something else.
  Store("M", 4, 4, {9, 8, 7, 6,  //
                    5, 2, 1, 4,  //
                    3, 1, 1, 2,  //
                    1, 0, 3, 5});
  Run("exp m(2-3,2-3) 3 p\nexp m(2-3,2-3) 5 q\n");
  ExpectSameBits(Result("P", 2, 2), {13, 8, 8, 5});
  ExpectSameBits(Result("Q", 2, 2), {89, 55, 55, 34});
  // The stored matrix is read, never written.
  ExpectSameBits(Result("M", 4, 4),
                 {9, 8, 7, 6, 5, 2, 1, 4, 3, 1, 1, 2, 1, 0, 3, 5});
}

TEST_F(AlgebraTest, EigenvectorMatrixOffersItsVectorColumnsOnly) {
  // Columns 3 and 4 hold the (real) eigenvalues; only columns 1..2 are
  // operands, and their copies carry the eigenvalues along behind them.
  MatrixHeader* e = Store("E", 2, 4, {1, 1, 7, 0,  //
                                      1, 0, 9, 0});
  e->kind = MatrixKind::Eigenvectors;
  Store("B", 2, 2, {1, 2, 3, 4});
  Run("exp e 3 p\ntra e t\nsub e b d\n");
  ExpectSameBits(Result("P", 2, 2), {3, 2, 2, 1});
  ExpectSameBits(Result("T", 2, 2), {1, 1, 1, 0});
  ExpectSameBits(Result("D", 2, 2), {0, -1, -2, -4});
}

TEST_F(AlgebraTest, PowerNeedsRoomForTheResultOnly) {
  // A, a filler and the argument copy leave exactly n^2 free entries: the
  // second block of the powering lies over the new result, which is only
  // written at the end.
  Store("A", 2, 2, {1, 1, 1, 0});
  Store("FILL", 1, kPoolSize - 4 - 4 - 4, {});
  EXPECT_EQ(Run("exp a 7 p\n"),
            "\nCommand: Exponentiate A to the power 7 and name the result P\n"
            "\nCommand: \n");
  ExpectSameBits(Result("P", 2, 2), {21, 13, 13, 8});
}

TEST_F(AlgebraTest, OverflowingPowerStoresInfinities) {
  Store("A", 2, 2, {1e10f, 0, 0, 1e10f});
  Run("exp a 4 p\nadd a a q\n");
  const Real inf = std::numeric_limits<Real>::infinity();
  ExpectSameBits(Result("P", 2, 2), {inf, 0, 0, inf});
  // The session goes on.
  ExpectSameBits(Result("Q", 2, 2), {2e10f, 0, 0, 2e10f});
}

// ---------------------------------------------------------------------------
// Transpose

TEST_F(AlgebraTest, TransposeMovesEntriesUnchanged) {
  const Real tiny = std::numeric_limits<Real>::denorm_min();
  const Real nan = quelmar::BitCast<Real>(std::uint32_t{0x7fc12345});
  Store("ROW", 1, 5, {-0.0f, tiny, 1.0f / 3.0f, nan, -1e38f});
  Store("A", 2, 3, {1, 2, 3, 4, 5, 6});
  Run("tra row\ntra a t\ntra a(,2-3)\n");
  ExpectSameBits(Result("ROWTRN", 5, 1), {-0.0f, tiny, 1.0f / 3.0f, nan, -1e38f});
  ExpectSameBits(Result("T", 3, 2), {1, 4, 2, 5, 3, 6});
  ExpectSameBits(Result("ATRN", 2, 2), {2, 5, 3, 6});
}

// ---------------------------------------------------------------------------
// Output and room

TEST_F(AlgebraTest, CommandsWriteOnlyTheirEcho) {
  Store("A", 2, 2, {1, 2, 3, 4});
  Store("B", 2, 2, {5, 6, 7, 8});
  EXPECT_EQ(Run("add a b c1\nsub a b c2\nsca 2 a c3\nlin 2 a -0.5 b c4\n"
                "mul a b c5\nexp a 3 c6\ntra a\n"),
            "\nCommand: Add A to B and name the sum C1\n"
            "\nCommand: Subtract from A B and name the difference C2\n"
            "\nCommand: Scalar multiply 2.00 by A and name the product C3\n"
            "\nCommand: Linearly combine 2.00 A and -0.50 B and name the"
            " result C4\n"
            "\nCommand: Multiply A by B and name the product C5\n"
            "\nCommand: Exponentiate A to the power 3 and name the result C6\n"
            "\nCommand: Transpose A and name the transpose ATRN\n"
            "\nCommand: \n");
  EXPECT_EQ(MatrixCount(), 9);
}

TEST_F(AlgebraTest, ResultThatDoesNotFitIsNotCreated) {
  // A and B are 2 x 2; the filler leaves room for the argument copies and
  // for a result one entry smaller than needed, then for exactly enough.
  struct Case {
    const char* line;
    int copies;
    int resultSize;
    const char* echo;
  };
  const Case cases[] = {
      {"add a b c\n", 8, 4, "Add A to B and name the sum C"},
      {"sub a b c\n", 8, 4, "Subtract from A B and name the difference C"},
      {"sca 3 a c\n", 4, 4, "Scalar multiply 3.00 by A and name the product C"},
      {"lin 1 a 2 b c\n", 8, 4,
       "Linearly combine 1.00 A and 2.00 B and name the result C"},
      {"mul a b(,1) c\n", 6, 2, "Multiply A by B(1-2,1-1) and name the product C"},
      {"exp a 2 c\n", 4, 4, "Exponentiate A to the power 2 and name the result C"},
      {"tra a(1,) c\n", 2, 2, "Transpose A(1-1,1-2) and name the transpose C"},
  };
  for (const Case& c : cases) {
    for (int spare : {-1, 0}) {
      SCOPED_TRACE(std::string(c.line) + " spare " + std::to_string(spare));
      ClearWorkspace(s.workspace);
      Store("A", 2, 2, {1, 2, 3, 4});
      Store("B", 2, 2, {5, 6, 7, 8});
      Store("FILL", 1, kPoolSize - 8 - c.copies - c.resultSize - spare, {});
      const std::string echo = std::string("\nCommand: ") + c.echo + "\n";
      if (spare < 0) {
        EXPECT_EQ(Run(c.line),
                  echo +
                      "\nCommand canceled : The workspace is full; delete"
                      " some matrices.\n\nCommand: \n");
        EXPECT_EQ(Find("C"), nullptr);
        EXPECT_EQ(MatrixCount(), 3);
        EXPECT_EQ(s.workspace.firstFree, kPoolSize - c.copies - c.resultSize + 2);
      } else {
        EXPECT_EQ(Run(c.line), echo + "\nCommand: \n");
        EXPECT_NE(Find("C"), nullptr);
        EXPECT_EQ(s.workspace.firstFree, kPoolSize - c.copies + 1);
      }
    }
  }
}

}  // namespace
}  // namespace quelmar
