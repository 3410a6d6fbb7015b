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
#define QUELMAR_PRODUCT_SUMS_WIDE 1
#define QUELMAR_WIDE_TARGET __attribute__((target("avx2")))
#define QUELMAR_LANES_KERNELS "linalg/product_lanes.inc"
#include "linalg/for_each_width.hpp"
#else
// The fused sums need a fused multiply-add, which WebAssembly has only in
// relaxed SIMD (whose results the engine may choose): the wide sums in
// double lanes instead, where there is 128-bit SIMD.
#define QUELMAR_LANES_X86 0
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define QUELMAR_PRODUCT_SUMS_WIDE 1
#define QUELMAR_WIDE_TARGET
#endif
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

#if QUELMAR_PRODUCT_SUMS_WIDE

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

// Four doubles: one AVX register, or two WebAssembly ones.
#if QUELMAR_PRODUCT_SUMS_AVX2
struct Wide {
  __m256d v;
};
QUELMAR_WIDE_TARGET inline Wide WideSplat(double a) { return {_mm256_set1_pd(a)}; }
// Four singles from p, widened exactly.
QUELMAR_WIDE_TARGET inline Wide WideLoad(const Real* p) {
  return {_mm256_cvtps_pd(_mm_loadu_ps(p))};
}
// Four doubles rounded to singles, into p.
QUELMAR_WIDE_TARGET inline void WideStore(Real* p, Wide a) {
  _mm_storeu_ps(p, _mm256_cvtpd_ps(a.v));
}
QUELMAR_WIDE_TARGET inline Wide WideMul(Wide a, Wide b) {
  return {_mm256_mul_pd(a.v, b.v)};
}
QUELMAR_WIDE_TARGET inline Wide WideAdd(Wide a, Wide b) {
  return {_mm256_add_pd(a.v, b.v)};
}
QUELMAR_WIDE_TARGET inline Wide WideSub(Wide a, Wide b) {
  return {_mm256_sub_pd(a.v, b.v)};
}
QUELMAR_WIDE_TARGET inline Wide WideOr(Wide a, Wide b) {
  return {_mm256_or_pd(a.v, b.v)};
}
QUELMAR_WIDE_TARGET inline Wide WideAnd(Wide a, Wide b) {
  return {_mm256_and_pd(a.v, b.v)};
}
// Lanes that are not zero (NaN included).
QUELMAR_WIDE_TARGET inline Wide WideNonZero(Wide a) {
  return {_mm256_cmp_pd(a.v, _mm256_setzero_pd(), _CMP_NEQ_UQ)};
}
QUELMAR_WIDE_TARGET inline bool WideAny(Wide a) { return !_mm256_testz_pd(a.v, a.v); }
// Each double rounded to a single and widened back: a store and a load.
QUELMAR_WIDE_TARGET inline Wide WideRound(Wide a) {
  return {_mm256_cvtps_pd(_mm256_cvtpd_ps(a.v))};
}
// Lanes whose double lies halfway between two singles.
QUELMAR_WIDE_TARGET inline Wide Halfway(Wide r) {
  const __m256i low = _mm256_and_si256(_mm256_castpd_si256(r.v),
                                       _mm256_set1_epi64x(kBelowSingle));
  return {_mm256_castsi256_pd(
      _mm256_cmpeq_epi64(low, _mm256_set1_epi64x(kHalfway)))};
}
#else
struct Wide {
  v128_t lo, hi;
};
inline Wide WideSplat(double a) { return {wasm_f64x2_splat(a), wasm_f64x2_splat(a)}; }
inline Wide WideLoad(const Real* p) {
  const v128_t singles = wasm_v128_load(p);
  return {wasm_f64x2_promote_low_f32x4(singles),
          wasm_f64x2_promote_low_f32x4(
              wasm_i32x4_shuffle(singles, singles, 2, 3, 2, 3))};
}
inline void WideStore(Real* p, Wide a) {
  wasm_v128_store(p, wasm_i32x4_shuffle(wasm_f32x4_demote_f64x2_zero(a.lo),
                                        wasm_f32x4_demote_f64x2_zero(a.hi),
                                        0, 1, 4, 5));
}
inline Wide WideMul(Wide a, Wide b) {
  return {wasm_f64x2_mul(a.lo, b.lo), wasm_f64x2_mul(a.hi, b.hi)};
}
inline Wide WideAdd(Wide a, Wide b) {
  return {wasm_f64x2_add(a.lo, b.lo), wasm_f64x2_add(a.hi, b.hi)};
}
inline Wide WideSub(Wide a, Wide b) {
  return {wasm_f64x2_sub(a.lo, b.lo), wasm_f64x2_sub(a.hi, b.hi)};
}
inline Wide WideOr(Wide a, Wide b) {
  return {wasm_v128_or(a.lo, b.lo), wasm_v128_or(a.hi, b.hi)};
}
inline Wide WideAnd(Wide a, Wide b) {
  return {wasm_v128_and(a.lo, b.lo), wasm_v128_and(a.hi, b.hi)};
}
inline Wide WideNonZero(Wide a) {
  const v128_t zero = wasm_f64x2_splat(0.0);
  return {wasm_f64x2_ne(a.lo, zero), wasm_f64x2_ne(a.hi, zero)};
}
inline bool WideAny(Wide a) { return wasm_v128_any_true(wasm_v128_or(a.lo, a.hi)); }
// The empty asm keeps the singles in a register between the two
// conversions: seeing both, the compiler would do them lane by lane.
inline Wide WideRound(Wide a) {
  v128_t lo = wasm_f32x4_demote_f64x2_zero(a.lo);
  v128_t hi = wasm_f32x4_demote_f64x2_zero(a.hi);
  __asm__("" : "+r"(lo), "+r"(hi));
  return {wasm_f64x2_promote_low_f32x4(lo), wasm_f64x2_promote_low_f32x4(hi)};
}
inline Wide Halfway(Wide r) {
  const v128_t below = wasm_i64x2_splat(static_cast<std::int64_t>(kBelowSingle));
  const v128_t half = wasm_i64x2_splat(static_cast<std::int64_t>(kHalfway));
  return {wasm_i64x2_eq(wasm_v128_and(r.lo, below), half),
          wasm_i64x2_eq(wasm_v128_and(r.hi, below), half)};
}
#endif

// Term l of four rows of columns c..kColumns - 1 formed from their sums
// s into r, the halfway cases noted in flagged. Each column spelt out, so
// that every sum stays in a register.
template <int kColumns, int c>
QUELMAR_WIDE_TARGET inline void StepColumns(const Wide (&s)[kColumns], Wide (&r)[kColumns],
                                            Wide& flagged, const Real* const (&bj)[kColumns],
                                            int l, Wide ail) {
  if constexpr (c < kColumns) {
    // The product first, then the sum: p + s as in RoundedSum.
    r[c] = WideAdd(WideMul(WideSplat(bj[c][l]), ail), s[c]);
    flagged = WideOr(flagged, Halfway(r[c]));
    StepColumns<kColumns, c + 1>(s, r, flagged, bj, l, ail);
  }
}

// Rows 1..rows (a multiple of 4) of result columns j..j + kColumns - 1,
// four rows at a time, each sum in a register from its first term to its
// last (rounded to a single after every step, as if stored and loaded).
// Only valid when every exact sum is a whole multiple of 2^-149 (no tiny
// entries, see above): then a sum below the smallest normal single is
// itself a single and converts exactly, and only the halfway case needs
// the exact step. Halfway doubles are common where one operand has few
// significant bits (small integers): their sums are mostly exact.
template <int kColumns>
QUELMAR_WIDE_TARGET void AddTermsByFour(EntryPool& pool, int a, int lda,
                                        int rows, int p, int b, int ldb,
                                        int j, int result, int m) {
  Real* sums[kColumns];
  const Real* bj[kColumns];
  for (int c = 0; c < kColumns; ++c) {
    sums[c] = &pool[ElementPosition(result, 1, j + c, m)];
    bj[c] = &pool[ElementPosition(b, 1, j + c, ldb)];
  }
  const Real* a1 = &pool[ElementPosition(a, 1, 1, lda)];
  for (int i = 0; i < rows; i += 4) {
    Wide s[kColumns];
    for (int c = 0; c < kColumns; ++c) s[c] = WideLoad(sums[c] + i);
    for (int l = 0; l < p; ++l) {
      const Real* ail = a1 + l * lda + i;
      Wide r[kColumns];
      Wide flagged = WideSplat(0.0);
      StepColumns<kColumns, 0>(s, r, flagged, bj, l, WideLoad(ail));
      if (WideAny(flagged)) {
        // A halfway double that is the exact sum converts correctly: the
        // exact step only where the double sum was rounded (its error,
        // as in RoundedSum, is not zero).
        for (int c = 0; c < kColumns; ++c) {
          const Wide product = WideMul(WideSplat(bj[c][l]), WideLoad(ail));
          const Wide back = WideSub(r[c], product);
          const Wide error =
              WideAdd(WideSub(product, WideSub(r[c], back)), WideSub(s[c], back));
          if (!WideAny(WideAnd(Halfway(r[c]), WideNonZero(error)))) {
            s[c] = WideRound(r[c]);
            continue;
          }
          Real four[4];
          WideStore(four, s[c]);
          for (int t = 0; t < 4; ++t) {
            four[t] = RoundedSum(static_cast<double>(bj[c][l]) * static_cast<double>(ail[t]),
                                 four[t]);
          }
          s[c] = WideLoad(four);
        }
        continue;
      }
      for (int c = 0; c < kColumns; ++c) s[c] = WideRound(r[c]);
    }
    for (int c = 0; c < kColumns; ++c) WideStore(sums[c] + i, s[c]);
  }
}

#endif  // QUELMAR_PRODUCT_SUMS_WIDE

}  // namespace

ProductMethod BestProductMethod() {
  // Every x86-64 vector width has the fused multiply-add (see
  // vector_width.hpp); WebAssembly's has the wide sums; without a vector
  // width, the exact scalar steps.
  if (ProgramVectorWidth() == VectorWidth::kScalar) return ProductMethod::kExact;
  return QUELMAR_LANES_X86 ? ProductMethod::kFused : ProductMethod::kWide;
}

#if QUELMAR_LANES_X86
namespace {

// The fused sums at the width, false for kScalar (which has none). Fewer
// rows than a register holds: the narrower register that holds them,
// unmasked where it fits them exactly.
bool MultiplyFusedAt(VectorWidth width, const Real* av, int lda, int m, int p,
                     const Real* bv, int ldb, int q, Real* rv) {
  if (width == VectorWidth::k512 && m < 16) width = VectorWidth::k256;
  if (width == VectorWidth::k256 && m <= 4) width = VectorWidth::k128;
  switch (width) {
    case VectorWidth::k512: w512::MultiplyFused(av, lda, m, p, bv, ldb, q, rv); return true;
    case VectorWidth::k256: w256::MultiplyFused(av, lda, m, p, bv, ldb, q, rv); return true;
    case VectorWidth::k128: w128::MultiplyFused(av, lda, m, p, bv, ldb, q, rv); return true;
    case VectorWidth::kScalar: break;
  }
  return false;
}

}  // namespace
#endif

void MultiplyBlocks(EntryPool& pool, int a, int lda, int m, int p, int b,
                    int ldb, int q, int result) {
  // The process's method and width, chosen once: at small orders asking
  // for them on every product cost about half as much as the sums.
  static const ProductMethod method = BestProductMethod();
  static const VectorWidth width = ProgramVectorWidth();
#if QUELMAR_LANES_X86
  // The program's width is one the processor runs.
  if (method == ProductMethod::kFused &&
      MultiplyFusedAt(width, &pool[a], lda, m, p, &pool[b], ldb, q, &pool[result])) {
    return;
  }
#endif
  MultiplyBlocks(pool, a, lda, m, p, b, ldb, q, result, method, width);
}

void MultiplyBlocks(EntryPool& pool, int a, int lda, int m, int p, int b,
                    int ldb, int q, int result, ProductMethod method,
                    VectorWidth width) {
#if QUELMAR_LANES_X86
  if (method == ProductMethod::kFused && RunsVectorWidth(width) &&
      MultiplyFusedAt(width, &pool[a], lda, m, p, &pool[b], ldb, q, &pool[result])) {
    return;
  }
#else
  (void)width;
#endif
#if QUELMAR_PRODUCT_SUMS_AVX2
  const bool wide = __builtin_cpu_supports("avx2");
#elif QUELMAR_PRODUCT_SUMS_WIDE
  const bool wide = true;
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
#if QUELMAR_PRODUCT_SUMS_WIDE
  if (m >= 4 && wide && NoTinyEntries(pool, a, lda, m, p) &&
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
