// SQRSL without job forms Q * y and trans(Q) * y side by side; the values
// must be, bit for bit, those of the two passes one after the other, as
// the routine is published: here the passes are written out with the
// vector kernels and compared on decompositions with and without zero
// columns, for every number of transformations.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base/bit_cast.hpp"
#include "linalg/blas.hpp"
#include "linalg/linpack.hpp"

namespace quelmar {
namespace {

constexpr int kX = 1;       // the n x p matrix
constexpr int kQraux = 1500;
constexpr int kWork = 1600;
constexpr int kY = 1700;    // y, also qty
constexpr int kQy = 1800;
constexpr int kRefY = 1900;
constexpr int kRefQy = 2000;

// Transformation j applied to the vector at v, as published.
void Apply(EntryPool& pool, int n, int j, int v) {
  const int xjj = ElementPosition(kX, j, j, n);
  const Real kept = pool[xjj];
  pool[xjj] = pool[kQraux + j - 1];
  const Real t = -SDOT(pool, n - j + 1, xjj, v + j - 1) / pool[xjj];
  SAXPY(pool, n - j + 1, t, xjj, v + j - 1);
  pool[xjj] = kept;
}

TEST(QrSideBySideTest, QyAndQtyAreThoseOfTheTwoPassesInTurn) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  for (int n : {2, 3, 5, 8, 13}) {
    for (int p : {1, 2, 4, 7}) {
      for (bool zeroColumn : {false, true}) {
        EntryPool pool;
        for (int k = 0; k < n * p; ++k) pool[kX + k] = uniform(random);
        if (zeroColumn) {
          for (int i = 1; i <= n; ++i) pool[ElementPosition(kX, i, 1, n)] = 0.0f;
        }
        PivotVector pivots;
        SQRDC(pool, kX, n, p, kQraux, pivots, kWork, !zeroColumn);
        const int lup = n < p ? n : p;
        for (int k = 0; k <= lup; ++k) {
          for (int i = 0; i < n; ++i) {
            pool[kY + i] = uniform(random);
            pool[kRefY + i] = pool[kY + i];
          }
          // Q * y first, then trans(Q) * y in place of y.
          const int ju = k < n - 1 ? k : n - 1;
          SCOPY(pool, n, kRefY, kRefQy);
          for (int j = ju; j >= 1; --j) {
            if (pool[kQraux + j - 1] != 0.0f) Apply(pool, n, j, kRefQy);
          }
          for (int j = 1; j <= ju; ++j) {
            if (pool[kQraux + j - 1] != 0.0f) Apply(pool, n, j, kRefY);
          }
          // Without a transformation only the first entries are written.
          const int written = ju == 0 ? 1 : n;

          SQRSL(pool, kX, n, k, kQraux, kY, kQy, kY, 0, 0, false);
          for (int i = 0; i < written; ++i) {
            ASSERT_EQ(quelmar::BitCast<std::uint32_t>(pool[kQy + i]),
                      quelmar::BitCast<std::uint32_t>(pool[kRefQy + i]))
                << "qy(" << i + 1 << "), n = " << n << ", p = " << p
                << ", k = " << k;
            ASSERT_EQ(quelmar::BitCast<std::uint32_t>(pool[kY + i]),
                      quelmar::BitCast<std::uint32_t>(pool[kRefY + i]))
                << "qty(" << i + 1 << "), n = " << n << ", p = " << p
                << ", k = " << k;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quelmar
