// Sums of products rounded once per term.
//
// The result is built column by column: column j of the result holds its m
// running sums while they are formed, and the terms come column by column
// of A, so the rows of a column are independent and contiguous. Each sum
// still adds its terms from l = 1 upwards, so every entry is rounded
// exactly as when it is formed alone; only the order in which different
// entries are worked on changes.
//
// One step s := x * y + s is the exact product (a double) plus s, rounded
// once. Adding in double rounds the exact sum once to 53 bits; converting
// that to single gives the correctly rounded exact sum except when the
// double lies exactly halfway between two singles (the first rounding may
// have made the tie) or when it is below the smallest normal single, where
// singles are coarser. Those steps, rare in practice, take the exact path;
// the result is the same either way.
//
// Where the processor has a fused multiply-add, one step is exactly that
// instruction: it rounds x * y + s once, with no intermediate double and
// no exceptions to check, so each sum can stay in a register lane from its
// first term to its last.
#include "linalg/product_sums.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/bit_cast.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUELMAR_PRODUCT_SUMS_AVX2 1
#endif

namespace quelmar {

Real RoundedSum(double p, double q) {
  // The double sum rounded to odd (its error, when there is one, moves it
  // to the neighbour whose last bit is 1): a value rounded to odd with 53
  // bits rounds correctly to 24, so there is no double rounding.
  double r = p + q;
  if (!std::isfinite(r)) return static_cast<Real>(r);
  const double back = r - p;
  const double error = (p - (r - back)) + (q - back);
  if (error != 0.0 && (BitCast<std::uint64_t>(r) & 1u) == 0) {
    r = std::nextafter(r, error > 0.0
                              ? std::numeric_limits<double>::infinity()
                              : -std::numeric_limits<double>::infinity());
  }
  return static_cast<Real>(r);
}

namespace {

// The bits below a single's last one in a double's significand, and their
// value in a double that lies exactly halfway between two singles.
constexpr std::uint64_t kBelowSingle = 0x1FFFFFFFu;
constexpr std::uint64_t kHalfway = 0x10000000u;
// Magnitudes below 2^-126 have a biased double exponent below 897.
constexpr std::uint64_t kSmallestNormal = std::uint64_t{897} << 52;

// One step s := x * y + s (x already widened to double).
Real ProductStep(double x, Real y, Real s) {
  const double p = x * static_cast<double>(y);
  const double r = p + static_cast<double>(s);
  const std::uint64_t bits = BitCast<std::uint64_t>(r);
  const std::uint64_t magnitude = bits & 0x7FFFFFFFFFFFFFFFull;
  const bool halfway = (bits & kBelowSingle) == kHalfway;
  const bool subnormal = magnitude - 1 < kSmallestNormal - 1;  // and not 0
  if (halfway || subnormal) [[unlikely]] {
    return RoundedSum(p, s);
  }
  return static_cast<Real>(r);
}

// The terms of rows first..last (1-based) of result column j, added in
// order l = 1..p into the sums already there.
void AddTermsByRow(EntryPool& pool, int a, int lda, int first, int last,
                   int p, int b, int ldb, int j, int result, int m) {
  Real* sums = &pool[ElementPosition(result, 1, j, m)];
  for (int l = 1; l <= p; ++l) {
    const double blj = pool[ElementPosition(b, l, j, ldb)];
    const Real* ail = &pool[ElementPosition(a, 1, l, lda)];
    for (int i = first - 1; i < last; ++i) {
      sums[i] = ProductStep(blj, ail[i], sums[i]);
    }
  }
}

#if QUELMAR_PRODUCT_SUMS_AVX2

// True when no entry of the block is a non-zero single below 2^-50 in
// magnitude. Then every non-zero product of an entry of one such block and
// one of another is a whole multiple of 2^-146 (each factor a whole
// multiple of 2^-73), and so is every sum of such products and singles.
bool NoTinyEntries(const EntryPool& pool, int start, int ld, int rows,
                   int cols) {
  constexpr std::uint32_t kTiny = std::uint32_t{77} << 23;  // 2^-50
  std::uint32_t tiny = 0;
  for (int j = 1; j <= cols; ++j) {
    const Real* column = &pool[ElementPosition(start, 1, j, ld)];
    for (int i = 0; i < rows; ++i) {
      const std::uint32_t magnitude =
          BitCast<std::uint32_t>(column[i]) & 0x7FFFFFFFu;
      tiny |= static_cast<std::uint32_t>(magnitude - 1 < kTiny - 1);  // not 0
    }
  }
  return tiny == 0;
}

// Lanes whose double lies halfway between two singles.
__attribute__((target("avx2"))) inline __m256d Halfway(__m256d r) {
  const __m256i low = _mm256_and_si256(_mm256_castpd_si256(r),
                                       _mm256_set1_epi64x(kBelowSingle));
  return _mm256_castsi256_pd(
      _mm256_cmpeq_epi64(low, _mm256_set1_epi64x(kHalfway)));
}

// Rows 1..rows (a multiple of 4) of result columns j..j + kColumns - 1,
// eight rows at a time and four for the rest, four to a register. Only
// valid when every exact sum is a whole multiple of 2^-149 (no tiny
// entries, see above): then a sum below the smallest normal single is
// itself a single and converts exactly, and only the halfway case needs
// the exact step.
template <int kColumns>
__attribute__((target("avx2"))) void AddTermsByFour(EntryPool& pool, int a,
                                                    int lda, int rows, int p,
                                                    int b, int ldb, int j,
                                                    int result, int m) {
  Real* sums[kColumns];
  for (int c = 0; c < kColumns; ++c) {
    sums[c] = &pool[ElementPosition(result, 1, j + c, m)];
  }
  for (int l = 1; l <= p; ++l) {
    const Real* ail = &pool[ElementPosition(a, 1, l, lda)];
    double blj[kColumns];
    __m256d factor[kColumns];
    for (int c = 0; c < kColumns; ++c) {
      blj[c] = pool[ElementPosition(b, l, j + c, ldb)];
      factor[c] = _mm256_set1_pd(blj[c]);
    }
    // The exact step for rows i..i + count - 1 of every column.
    auto exactly = [&](int i, int count) {
      for (int c = 0; c < kColumns; ++c) {
        for (int t = i; t < i + count; ++t) {
          sums[c][t] = RoundedSum(blj[c] * static_cast<double>(ail[t]),
                                  sums[c][t]);
        }
      }
    };
    int i = 0;
    for (; i + 8 <= rows; i += 8) {
      const __m256d a0 = _mm256_cvtps_pd(_mm_loadu_ps(ail + i));
      const __m256d a1 = _mm256_cvtps_pd(_mm_loadu_ps(ail + i + 4));
      __m256d r0[kColumns];
      __m256d r1[kColumns];
      __m256d flagged = _mm256_setzero_pd();
      for (int c = 0; c < kColumns; ++c) {
        // The product first, then the sum: p + s as in RoundedSum.
        r0[c] = _mm256_add_pd(_mm256_mul_pd(factor[c], a0),
                              _mm256_cvtps_pd(_mm_loadu_ps(sums[c] + i)));
        r1[c] = _mm256_add_pd(_mm256_mul_pd(factor[c], a1),
                              _mm256_cvtps_pd(_mm_loadu_ps(sums[c] + i + 4)));
        flagged = _mm256_or_pd(flagged,
                               _mm256_or_pd(Halfway(r0[c]), Halfway(r1[c])));
      }
      if (!_mm256_testz_pd(flagged, flagged)) [[unlikely]] {
        exactly(i, 8);
        continue;
      }
      for (int c = 0; c < kColumns; ++c) {
        _mm_storeu_ps(sums[c] + i, _mm256_cvtpd_ps(r0[c]));
        _mm_storeu_ps(sums[c] + i + 4, _mm256_cvtpd_ps(r1[c]));
      }
    }
    if (i < rows) {
      const __m256d a0 = _mm256_cvtps_pd(_mm_loadu_ps(ail + i));
      __m256d r0[kColumns];
      __m256d flagged = _mm256_setzero_pd();
      for (int c = 0; c < kColumns; ++c) {
        r0[c] = _mm256_add_pd(_mm256_mul_pd(factor[c], a0),
                              _mm256_cvtps_pd(_mm_loadu_ps(sums[c] + i)));
        flagged = _mm256_or_pd(flagged, Halfway(r0[c]));
      }
      if (!_mm256_testz_pd(flagged, flagged)) [[unlikely]] {
        exactly(i, 4);
      } else {
        for (int c = 0; c < kColumns; ++c) {
          _mm_storeu_ps(sums[c] + i, _mm256_cvtpd_ps(r0[c]));
        }
      }
    }
  }
}

// One fused step s := x * y + s on single lanes: the exact product plus s,
// rounded once, whatever the operands (tiny, tied or not finite).
__attribute__((target("fma"))) inline Real FusedStep(Real x, Real y, Real s) {
  return _mm_cvtss_f32(
      _mm_fmadd_ss(_mm_set_ss(x), _mm_set_ss(y), _mm_set_ss(s)));
}

// Rows first..first + 8 * kRegisters - 1 (0-based) of result columns
// j..j + kColumns - 1 (0-based): every sum stays in its register lane from
// the first term to the last, one fused step per term, l ascending.
template <int kRegisters, int kColumns>
__attribute__((target("avx2,fma"))) void FusedRows8(const Real* a, int lda,
                                                    int first, int p,
                                                    const Real* b, int ldb,
                                                    int j, Real* result,
                                                    int m) {
  __m256 sum[kColumns][kRegisters];
  for (int c = 0; c < kColumns; ++c) {
    for (int r = 0; r < kRegisters; ++r) sum[c][r] = _mm256_setzero_ps();
  }
  for (int l = 0; l < p; ++l) {
    const Real* ail = a + first + l * lda;
    __m256 column[kRegisters];
    for (int r = 0; r < kRegisters; ++r) column[r] = _mm256_loadu_ps(ail + 8 * r);
    for (int c = 0; c < kColumns; ++c) {
      const __m256 factor = _mm256_broadcast_ss(b + l + (j + c) * ldb);
      for (int r = 0; r < kRegisters; ++r) {
        sum[c][r] = _mm256_fmadd_ps(factor, column[r], sum[c][r]);
      }
    }
  }
  for (int c = 0; c < kColumns; ++c) {
    for (int r = 0; r < kRegisters; ++r) {
      _mm256_storeu_ps(result + first + 8 * r + (j + c) * m, sum[c][r]);
    }
  }
}

// The same for four rows, one half register each.
template <int kColumns>
__attribute__((target("avx2,fma"))) void FusedRows4(const Real* a, int lda,
                                                    int first, int p,
                                                    const Real* b, int ldb,
                                                    int j, Real* result,
                                                    int m) {
  __m128 sum[kColumns];
  for (int c = 0; c < kColumns; ++c) sum[c] = _mm_setzero_ps();
  for (int l = 0; l < p; ++l) {
    const __m128 column = _mm_loadu_ps(a + first + l * lda);
    for (int c = 0; c < kColumns; ++c) {
      sum[c] = _mm_fmadd_ps(_mm_broadcast_ss(b + l + (j + c) * ldb), column,
                            sum[c]);
    }
  }
  for (int c = 0; c < kColumns; ++c) {
    _mm_storeu_ps(result + first + (j + c) * m, sum[c]);
  }
}

// Result columns j..j + kColumns - 1, all m rows: sixteen rows at a time,
// then eight, then four, then the last rows one by one.
template <int kColumns>
__attribute__((target("avx2,fma"))) void FusedColumns(const Real* a, int lda,
                                                      int m, int p,
                                                      const Real* b, int ldb,
                                                      int j, Real* result) {
  int i = 0;
  for (; i + 16 <= m; i += 16) {
    FusedRows8<2, kColumns>(a, lda, i, p, b, ldb, j, result, m);
  }
  if (i + 8 <= m) {
    FusedRows8<1, kColumns>(a, lda, i, p, b, ldb, j, result, m);
    i += 8;
  }
  if (i + 4 <= m) {
    FusedRows4<kColumns>(a, lda, i, p, b, ldb, j, result, m);
    i += 4;
  }
  for (; i < m; ++i) {
    for (int c = 0; c < kColumns; ++c) {
      Real sum = 0.0f;
      for (int l = 0; l < p; ++l) {
        sum = FusedStep(b[l + (j + c) * ldb], a[i + l * lda], sum);
      }
      result[i + (j + c) * m] = sum;
    }
  }
}

__attribute__((target("avx2,fma"))) void MultiplyFused(const Real* a, int lda,
                                                       int m, int p,
                                                       const Real* b, int ldb,
                                                       int q, Real* result) {
  int j = 0;
  for (; j + 4 <= q; j += 4) FusedColumns<4>(a, lda, m, p, b, ldb, j, result);
  switch (q - j) {
    case 3: FusedColumns<3>(a, lda, m, p, b, ldb, j, result); break;
    case 2: FusedColumns<2>(a, lda, m, p, b, ldb, j, result); break;
    case 1: FusedColumns<1>(a, lda, m, p, b, ldb, j, result); break;
    default: break;
  }
}

#endif  // QUELMAR_PRODUCT_SUMS_AVX2

}  // namespace

ProductMethod BestProductMethod() {
#if QUELMAR_PRODUCT_SUMS_AVX2
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    return ProductMethod::kFused;
  }
  if (__builtin_cpu_supports("avx2")) return ProductMethod::kWide;
#endif
  return ProductMethod::kExact;
}

void MultiplyBlocks(EntryPool& pool, int a, int lda, int m, int p, int b,
                    int ldb, int q, int result) {
  MultiplyBlocks(pool, a, lda, m, p, b, ldb, q, result, BestProductMethod());
}

void MultiplyBlocks(EntryPool& pool, int a, int lda, int m, int p, int b,
                    int ldb, int q, int result, ProductMethod method) {
#if QUELMAR_PRODUCT_SUMS_AVX2
  const bool avx2 = __builtin_cpu_supports("avx2");
  if (method == ProductMethod::kFused && avx2 && __builtin_cpu_supports("fma")) {
    MultiplyFused(&pool[a], lda, m, p, &pool[b], ldb, q, &pool[result]);
    return;
  }
#endif
  // A method the processor lacks falls back to the next one.
  for (int k = 0; k < m * q; ++k) pool[result + k] = 0.0f;
  if (method == ProductMethod::kExact) {
    for (int j = 1; j <= q; ++j) {
      Real* sums = &pool[ElementPosition(result, 1, j, m)];
      for (int l = 1; l <= p; ++l) {
        const double blj = pool[ElementPosition(b, l, j, ldb)];
        const Real* ail = &pool[ElementPosition(a, 1, l, lda)];
        for (int i = 0; i < m; ++i) sums[i] = RoundedSum(blj * ail[i], sums[i]);
      }
    }
    return;
  }
  // Rows 1..byFour of every column in registers of four, where the
  // operands allow it; the remaining rows one by one.
  int byFour = 0;
#if QUELMAR_PRODUCT_SUMS_AVX2
  if (m >= 4 && avx2 && NoTinyEntries(pool, a, lda, m, p) &&
      NoTinyEntries(pool, b, ldb, p, q)) {
    byFour = m - m % 4;
    int j = 1;
    for (; j + 3 <= q; j += 4) {
      AddTermsByFour<4>(pool, a, lda, byFour, p, b, ldb, j, result, m);
    }
    if (j + 1 <= q) {
      AddTermsByFour<2>(pool, a, lda, byFour, p, b, ldb, j, result, m);
      j += 2;
    }
    if (j <= q) AddTermsByFour<1>(pool, a, lda, byFour, p, b, ldb, j, result, m);
  }
#endif
  if (byFour == m) return;
  for (int j = 1; j <= q; ++j) {
    AddTermsByRow(pool, a, lda, byFour + 1, m, p, b, ldb, j, result, m);
  }
}

}  // namespace quelmar
