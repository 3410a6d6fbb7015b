// Every vector width gives the bits of the exact scalar path: the
// side-by-side kernels at each width this processor runs against the
// single-vector kernels, and the LU routines, which run at the program's
// width, against their published text written with SAXPY one vector at a
// time. CTest runs this file once per width (QUELMAR_VECTOR_WIDTH), so the
// routines are checked at every width too.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "eigen/eispack_kernels.hpp"
#include "linalg/blas.hpp"
#include "linalg/linpack.hpp"
#include "linalg/vector_width.hpp"

namespace quelmar {
namespace {

constexpr VectorWidth kWidths[] = {VectorWidth::k512, VectorWidth::k256,
                                   VectorWidth::k128, VectorWidth::kScalar};

// The same bits, or both NaN: which of two NaN operands an operation
// passes on is the compiler's choice, and nothing can tell NaNs apart.
bool Same(Real a, Real b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

void ExpectSamePools(const EntryPool& mine, const EntryPool& theirs,
                     const std::string& what) {
  int differing = 0;
  for (int k = 1; k <= kPoolSize; ++k) {
    if (!Same(mine[k], theirs[k]) && ++differing <= 3) {
      ADD_FAILURE() << what << ": position " << k << " holds " << mine[k]
                    << ", the scalar path " << theirs[k];
    }
  }
  EXPECT_EQ(differing, 0) << what;
}

// Uniform entries with some zeros, infinities, NaNs and tiny and huge
// magnitudes.
void Fill(EntryPool& pool, std::mt19937& random) {
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::uniform_int_distribution<int> kind(0, 99);
  for (int k = 1; k <= kPoolSize; ++k) {
    const int c = kind(random);
    pool[k] = c == 0   ? 0.0f
              : c == 1 ? std::numeric_limits<Real>::infinity()
              : c == 2 ? std::numeric_limits<Real>::quiet_NaN()
              : c == 3 ? uniform(random) * 1e-30f
              : c == 4 ? uniform(random) * 1e30f
                       : uniform(random);
  }
}

TEST(VectorWidthTest, ProgramWidthIsTheRequestedOneWhereItRuns) {
  const VectorWidth widest = WidestVectorWidth();
  const VectorWidth requested =
      RequestedVectorWidth(std::getenv("QUELMAR_VECTOR_WIDTH"), widest);
  EXPECT_EQ(ProgramVectorWidth(), RunsVectorWidth(requested) ? requested : widest);
  EXPECT_TRUE(RunsVectorWidth(VectorWidth::kScalar));
  for (VectorWidth width : kWidths) {
    EXPECT_EQ(RequestedVectorWidth(std::string(VectorWidthName(width)).c_str(),
                                   VectorWidth::k128),
              width);
  }
  for (const char* other : {"", "64", "1024", "Scalar", " 256"}) {
    EXPECT_EQ(RequestedVectorWidth(other, VectorWidth::k128), VectorWidth::k128)
        << "'" << other << "'";
  }
}

// Lengths around every register size, so that each width's masked tail
// holds every count of entries; some zero factors, whose vectors stay as
// they are even where x holds an infinity or NaN.
TEST(VectorWidthTest, SideBySideSaxpysAreThoseOfSaxpyAtEveryWidth) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> uniform(-2.0f, 2.0f);
  for (VectorWidth width : kWidths) {
    if (!RunsVectorWidth(width)) continue;
    for (int n : {-1, 0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 31, 33, 50}) {
      for (int count : {0, 1, 2, 5, 9}) {
        std::vector<Real> factors(count + 1);
        for (int c = 0; c < count; ++c) {
          factors[c] = c % 3 == 1 ? 0.0f : uniform(random);
        }
        EntryPool mine;
        Fill(mine, random);
        EntryPool theirs = mine;
        const int x = 5;
        const int y = 200 + n % 7;
        const int stride = 53;
        AxpysSideBySide(mine, n, factors.data(), x, y, stride, count, width);
        for (int c = 0; c < count; ++c) {
          SAXPY(theirs, n, factors[c], x, y + c * stride);
        }
        const std::string what = "AxpysSideBySide at width " +
                                 std::string(VectorWidthName(width)) +
                                 ", n = " + std::to_string(n) +
                                 ", count = " + std::to_string(count);
        ExpectSamePools(mine, theirs, what);

        EntryPool intoMine = theirs;
        EntryPool intoTheirs = theirs;
        AxpysIntoOne(intoMine, n, factors.data(), x, stride, count, 3000, width);
        for (int c = 0; c < count; ++c) {
          SAXPY(intoTheirs, n, factors[c], x + c * stride, 3000);
        }
        ExpectSamePools(intoMine, intoTheirs, "AxpysIntoOne" + what.substr(15));
      }
    }
  }
}

// SGEFA and the inverse of SGEDI as published, one SAXPY at a time.
void PublishedSgefa(EntryPool& pool, int a, int n, PivotVector& ipvt) {
  auto A = [&](int i, int j) -> Real& { return pool[ElementPosition(a, i, j, n)]; };
  auto At = [&](int i, int j) { return ElementPosition(a, i, j, n); };
  for (int k = 1; k <= n - 1; ++k) {
    const int l = ISAMAX(pool, n - k + 1, At(k, k)) + k - 1;
    ipvt[k] = static_cast<Int16>(l);
    if (A(l, k) == 0.0f) continue;
    if (l != k) std::swap(A(l, k), A(k, k));
    SSCAL(pool, n - k, -1.0f / A(k, k), At(k + 1, k));
    for (int j = k + 1; j <= n; ++j) {
      const Real t = A(l, j);
      if (l != k) {
        A(l, j) = A(k, j);
        A(k, j) = t;
      }
      SAXPY(pool, n - k, t, At(k + 1, k), At(k + 1, j));
    }
  }
  if (n > 0) ipvt[n] = static_cast<Int16>(n);
}

void PublishedSgediInverse(EntryPool& pool, int a, int n, const PivotVector& ipvt,
                           int work) {
  auto A = [&](int i, int j) -> Real& { return pool[ElementPosition(a, i, j, n)]; };
  auto At = [&](int i, int j) { return ElementPosition(a, i, j, n); };
  for (int k = 1; k <= n; ++k) {
    A(k, k) = 1.0f / A(k, k);
    SSCAL(pool, k - 1, -A(k, k), At(1, k));
    for (int j = k + 1; j <= n; ++j) {
      const Real t = A(k, j);
      A(k, j) = 0.0f;
      SAXPY(pool, k, t, At(1, k), At(1, j));
    }
  }
  for (int k = n - 1; k >= 1; --k) {
    for (int i = k + 1; i <= n; ++i) {
      pool[work + i - 1] = A(i, k);
      A(i, k) = 0.0f;
    }
    for (int j = k + 1; j <= n; ++j) {
      SAXPY(pool, n, pool[work + j - 1], At(1, j), At(1, k));
    }
    if (ipvt[k] != k) SSWAP(pool, n, At(1, k), At(1, ipvt[k]));
  }
}

// Random matrices (some with zero columns or rows, so that pivots and
// multipliers are zero) factored and inverted at the program's width
// against the published loops.
TEST(VectorWidthTest, LuAtTheProgramWidthIsThePublishedLu) {
  std::mt19937 random(17);
  for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 17, 24, 31, 36, 50}) {
    for (int trial = 0; trial < 4; ++trial) {
      EntryPool mine;
      Fill(mine, random);
      if (trial == 1) {  // a zero column: a zero pivot, a skipped step
        for (int i = 1; i <= n; ++i) mine[ElementPosition(1, i, (n + 1) / 2, n)] = 0.0f;
      }
      if (trial >= 2) {  // finite entries, with an exactly zero row in one
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        for (int p = 1; p <= n * n; ++p) mine[p] = uniform(random);
        if (trial == 3) {
          for (int j = 1; j <= n; ++j) mine[ElementPosition(1, n, j, n)] = 0.0f;
        }
      }
      EntryPool theirs = mine;
      PivotVector mineP;
      PivotVector theirsP;
      SGEFA(mine, 1, n, mineP);
      PublishedSgefa(theirs, 1, n, theirsP);
      const std::string what = "order " + std::to_string(n) + ", trial " +
                               std::to_string(trial) + " at width " +
                               std::string(VectorWidthName(ProgramVectorWidth()));
      ExpectSamePools(mine, theirs, "SGEFA, " + what);
      EXPECT_EQ(mineP.entry, theirsP.entry) << what;
      SGEDI_INV(mine, 1, n, mineP, 3900);
      PublishedSgediInverse(theirs, 1, n, theirsP, 3900);
      ExpectSamePools(mine, theirs, "SGEDI, " + what);
    }
  }
}

// HQR2's side-by-side loops at each width against their one-by-one form
// (itself checked against the published loops elsewhere): orders around
// every register size, so that each width's whole registers, groups of
// four columns and masked tails all occur, the last transformation (two
// rows) among them, and part of Z accumulated. H ends where the pool
// ends, so that the entries read past a column's rows are its own.
TEST(VectorWidthTest, EigenKernelsAtEveryWidthAreTheOneByOneLoops) {
  struct Case {
    int n, k, en, low, igh;
  };
  const Case cases[] = {{3, 1, 3, 1, 3},     {4, 1, 4, 1, 4},     {5, 2, 5, 2, 4},
                        {7, 1, 7, 1, 7},     {8, 7, 8, 1, 8},     {9, 1, 9, 1, 9},
                        {12, 5, 12, 3, 10},  {13, 1, 13, 1, 13},  {16, 1, 16, 1, 16},
                        {17, 2, 17, 1, 17},  {20, 3, 19, 2, 20},  {24, 1, 24, 1, 24},
                        {24, 23, 24, 1, 24}, {28, 6, 28, 1, 27},  {33, 1, 33, 1, 33},
                        {36, 17, 36, 1, 36}, {40, 9, 40, 3, 38}};
  std::mt19937 random(29);
  std::uniform_real_distribution<float> uniform(-2.0f, 2.0f);
  for (VectorWidth width : kWidths) {
    if (!RunsVectorWidth(width)) continue;
    for (const Case& c : cases) {
      const std::string what = "at width " + std::string(VectorWidthName(width)) +
                               ", n = " + std::to_string(c.n) +
                               ", k = " + std::to_string(c.k);
      const int h = kPoolSize - c.n * c.n + 1;
      const int z = 1 + c.n % 5;
      auto input = std::make_unique<EntryPool>();
      Fill(*input, random);
      const Reflection f{uniform(random), uniform(random), uniform(random),
                         uniform(random), uniform(random)};
      const bool notlas = c.k != c.en - 1;
      const int last = std::min(c.en, c.k + 3);
      auto mine = std::make_unique<EntryPool>(*input);
      auto theirs = std::make_unique<EntryPool>(*input);
      DoubleStepTransformation(*mine, h, z, c.n, c.k, last, c.low, c.igh, notlas,
                               f, StepMethod::kSideBySide, width);
      DoubleStepTransformation(*theirs, h, z, c.n, c.k, last, c.low, c.igh,
                               notlas, f, StepMethod::kOneByOne, width);
      ExpectSamePools(*mine, *theirs, "DoubleStepTransformation " + what);

      TransformVectors(*mine, z, h, c.n, c.low, c.igh, StepMethod::kSideBySide,
                       width);
      TransformVectors(*theirs, z, h, c.n, c.low, c.igh, StepMethod::kOneByOne,
                       width);
      ExpectSamePools(*mine, *theirs, "TransformVectors " + what);
    }
  }
}

}  // namespace
}  // namespace quelmar
