// The side-by-side loops of HQR2 and their one-at-a-time forms.
#include "eigen/eispack_kernels.hpp"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUELMAR_EISPACK_AVX2 1
#endif

namespace quelmar {

namespace {

using one_by_one::ReflectColumnsOneByOne;
using one_by_one::ReflectRowsOneByOne;

void TransformVectorsOneByOne(Real* z, const Real* h, int n, int low,
                              int igh) {
  auto Z = [z, n](int i, int k) -> Real& { return z[(i - 1) + (k - 1) * n]; };
  for (int j = n; j >= low; --j) {
    const int last = std::min(j, igh);
    const Real* hj = h + (j - 1) * n;
    for (int i = low; i <= igh; ++i) {
      Real zz = 0.0f;
      for (int k = low; k <= last; ++k) zz = zz + Z(i, k) * hj[k - 1];
      Z(i, j) = zz;
    }
  }
}

// Kept out of line, so that the side-by-side path is entered without
// saving the registers these loops use.
__attribute__((noinline)) void DoubleStepOutOfLine(Real* h, Real* z, int n,
                                                   int k, int last, int low,
                                                   int igh, bool notlas,
                                                   const Reflection& f) {
  one_by_one::DoubleStep(h, z, n, k, last, low, igh, notlas, f);
}

#if QUELMAR_EISPACK_AVX2

// Four consecutive entries of a column become a lane of four row vectors
// (and back: the exchange is its own inverse), within each 128-bit half.
__attribute__((target("avx2"))) inline void Transpose(__m256& a0, __m256& a1,
                                                      __m256& a2,
                                                      __m256& a3) {
  const __m256 t0 = _mm256_unpacklo_ps(a0, a1);
  const __m256 t1 = _mm256_unpackhi_ps(a0, a1);
  const __m256 t2 = _mm256_unpacklo_ps(a2, a3);
  const __m256 t3 = _mm256_unpackhi_ps(a2, a3);
  a0 = _mm256_shuffle_ps(t0, t2, 0x44);
  a1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  a2 = _mm256_shuffle_ps(t1, t3, 0x44);
  a3 = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// Columns c and c + 4, four entries from the first of each.
__attribute__((target("avx2"))) inline __m256 LoadPair(const Real* u,
                                                       int ld) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(u)),
                              _mm_loadu_ps(u + 4 * ld), 1);
}

__attribute__((target("avx2"))) inline void StorePair(Real* u, int ld,
                                                      __m256 a) {
  _mm_storeu_ps(u, _mm256_castps256_ps128(a));
  _mm_storeu_ps(u + 4 * ld, _mm256_extractf128_ps(a, 1));
}

// Eight columns at a time: the four entries from u of each column are
// loaded and transposed into rows, u, v and w updated as rows across the
// columns, and the columns transposed back and stored, the fourth entry
// (and w with two rows) as it was read.
__attribute__((target("avx2"), always_inline)) inline void ReflectRowsByEight(
    Real* h, int ld, int count, bool three, const Reflection& f) {
  const __m256 x = _mm256_set1_ps(f.x);
  const __m256 y = _mm256_set1_ps(f.y);
  const __m256 zz = _mm256_set1_ps(f.zz);
  const __m256 q = _mm256_set1_ps(f.q);
  const __m256 r = _mm256_set1_ps(f.r);
  int c = 0;
  for (; c + 8 <= count; c += 8) {
    Real* u = h + c * ld;
    __m256 a0 = LoadPair(u, ld);
    __m256 a1 = LoadPair(u + ld, ld);
    __m256 a2 = LoadPair(u + 2 * ld, ld);
    __m256 a3 = LoadPair(u + 3 * ld, ld);
    Transpose(a0, a1, a2, a3);
    __m256 p = _mm256_add_ps(a0, _mm256_mul_ps(q, a1));
    if (three) {
      p = _mm256_add_ps(p, _mm256_mul_ps(r, a2));
      a2 = _mm256_sub_ps(a2, _mm256_mul_ps(p, zz));
    }
    a1 = _mm256_sub_ps(a1, _mm256_mul_ps(p, y));
    a0 = _mm256_sub_ps(a0, _mm256_mul_ps(p, x));
    Transpose(a0, a1, a2, a3);
    StorePair(u, ld, a0);
    StorePair(u + ld, ld, a1);
    StorePair(u + 2 * ld, ld, a2);
    StorePair(u + 3 * ld, ld, a3);
  }
  if (c + 4 <= count) {
    Real* u = h + c * ld;
    __m128 a0 = _mm_loadu_ps(u);
    __m128 a1 = _mm_loadu_ps(u + ld);
    __m128 a2 = _mm_loadu_ps(u + 2 * ld);
    __m128 a3 = _mm_loadu_ps(u + 3 * ld);
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    __m128 p = _mm_add_ps(a0, _mm_mul_ps(_mm256_castps256_ps128(q), a1));
    if (three) {
      p = _mm_add_ps(p, _mm_mul_ps(_mm256_castps256_ps128(r), a2));
      a2 = _mm_sub_ps(a2, _mm_mul_ps(p, _mm256_castps256_ps128(zz)));
    }
    a1 = _mm_sub_ps(a1, _mm_mul_ps(p, _mm256_castps256_ps128(y)));
    a0 = _mm_sub_ps(a0, _mm_mul_ps(p, _mm256_castps256_ps128(x)));
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    _mm_storeu_ps(u, a0);
    _mm_storeu_ps(u + ld, a1);
    _mm_storeu_ps(u + 2 * ld, a2);
    _mm_storeu_ps(u + 3 * ld, a3);
    c += 4;
  }
  ReflectRowsOneByOne(h + c * ld, ld, count - c, three, f);
}

__attribute__((target("avx2"), always_inline)) inline void ReflectColumnsByEight(
    Real* u, Real* v, Real* w, int count, bool three, const Reflection& f) {
  const __m256 x = _mm256_set1_ps(f.x);
  const __m256 y = _mm256_set1_ps(f.y);
  const __m256 zz = _mm256_set1_ps(f.zz);
  const __m256 q = _mm256_set1_ps(f.q);
  const __m256 r = _mm256_set1_ps(f.r);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 ui = _mm256_loadu_ps(u + i);
    const __m256 vi = _mm256_loadu_ps(v + i);
    __m256 p = _mm256_add_ps(_mm256_mul_ps(x, ui), _mm256_mul_ps(y, vi));
    if (three) {
      const __m256 wi = _mm256_loadu_ps(w + i);
      p = _mm256_add_ps(p, _mm256_mul_ps(zz, wi));
      _mm256_storeu_ps(w + i, _mm256_sub_ps(wi, _mm256_mul_ps(p, r)));
    }
    _mm256_storeu_ps(v + i, _mm256_sub_ps(vi, _mm256_mul_ps(p, q)));
    _mm256_storeu_ps(u + i, _mm256_sub_ps(ui, p));
  }
  if (i + 4 <= count) {
    const __m128 ui = _mm_loadu_ps(u + i);
    const __m128 vi = _mm_loadu_ps(v + i);
    __m128 p = _mm_add_ps(_mm_mul_ps(_mm256_castps256_ps128(x), ui),
                          _mm_mul_ps(_mm256_castps256_ps128(y), vi));
    if (three) {
      const __m128 wi = _mm_loadu_ps(w + i);
      p = _mm_add_ps(p, _mm_mul_ps(_mm256_castps256_ps128(zz), wi));
      _mm_storeu_ps(w + i,
                    _mm_sub_ps(wi, _mm_mul_ps(p, _mm256_castps256_ps128(r))));
    }
    _mm_storeu_ps(v + i,
                  _mm_sub_ps(vi, _mm_mul_ps(p, _mm256_castps256_ps128(q))));
    _mm_storeu_ps(u + i, _mm_sub_ps(ui, p));
    i += 4;
  }
  ReflectColumnsOneByOne(u + i, v + i, w + i, count - i, three, f);
}

// C columns j, j - 1, ..., j - C + 1 at once, eight rows from i (0-based)
// at a time: each column's sums stay in a register across its k, and the
// entries of Z loaded for one k serve every column that sums over it.
// Every column of the group is read before any is stored; no column reads
// a later one.
template <int C>
__attribute__((target("avx2"))) void TransformGroup(Real* z, const Real* h,
                                                    int n, int low, int igh,
                                                    int j) {
  int last[C];
  for (int c = 0; c < C; ++c) last[c] = std::min(j - c, igh);
  const int rows = igh - low + 1;
  int i = low - 1;
  for (; i + 8 <= low - 1 + rows; i += 8) {
    __m256 sum[C];
    for (int c = 0; c < C; ++c) sum[c] = _mm256_setzero_ps();
    for (int k = low; k <= last[C - 1]; ++k) {
      const __m256 zk = _mm256_loadu_ps(z + i + (k - 1) * n);
      for (int c = 0; c < C; ++c) {
        const __m256 hk = _mm256_set1_ps(h[(k - 1) + (j - c - 1) * n]);
        sum[c] = _mm256_add_ps(sum[c], _mm256_mul_ps(zk, hk));
      }
    }
    for (int k = last[C - 1] + 1; k <= last[0]; ++k) {
      const __m256 zk = _mm256_loadu_ps(z + i + (k - 1) * n);
      for (int c = 0; c < C; ++c) {
        if (k > last[c]) break;
        const __m256 hk = _mm256_set1_ps(h[(k - 1) + (j - c - 1) * n]);
        sum[c] = _mm256_add_ps(sum[c], _mm256_mul_ps(zk, hk));
      }
    }
    for (int c = 0; c < C; ++c) _mm256_storeu_ps(z + i + (j - c - 1) * n, sum[c]);
  }
  if (i + 4 <= low - 1 + rows) {
    __m128 sum[C];
    for (int c = 0; c < C; ++c) sum[c] = _mm_setzero_ps();
    for (int k = low; k <= last[0]; ++k) {
      const __m128 zk = _mm_loadu_ps(z + i + (k - 1) * n);
      for (int c = 0; c < C; ++c) {
        if (k > last[c]) break;
        const __m128 hk = _mm_set1_ps(h[(k - 1) + (j - c - 1) * n]);
        sum[c] = _mm_add_ps(sum[c], _mm_mul_ps(zk, hk));
      }
    }
    for (int c = 0; c < C; ++c) _mm_storeu_ps(z + i + (j - c - 1) * n, sum[c]);
    i += 4;
  }
  for (; i < low - 1 + rows; ++i) {
    Real sum[C];
    for (int c = 0; c < C; ++c) sum[c] = 0.0f;
    for (int k = low; k <= last[0]; ++k) {
      const Real zk = z[i + (k - 1) * n];
      for (int c = 0; c < C; ++c) {
        if (k <= last[c]) sum[c] = sum[c] + zk * h[(k - 1) + (j - c - 1) * n];
      }
    }
    for (int c = 0; c < C; ++c) z[i + (j - c - 1) * n] = sum[c];
  }
}

__attribute__((target("avx2"))) void DoubleStepByEight(
    Real* h, Real* z, int n, int k, int last, int low, int igh, bool notlas,
    const Reflection& f) {
  Real* hk = h + (k - 1) * n;
  ReflectRowsByEight(hk + (k - 1), n, n - k + 1, notlas, f);
  ReflectColumnsByEight(hk, hk + n, notlas ? hk + 2 * n : hk + n, last,
                        notlas, f);
  Real* zk = z + (k - 1) * n + (low - 1);
  ReflectColumnsByEight(zk, zk + n, notlas ? zk + 2 * n : zk + n,
                        igh - low + 1, notlas, f);
}

__attribute__((target("avx2"))) void TransformVectorsByEight(
    Real* z, const Real* h, int n, int low, int igh) {
  int j = n;
  for (; j - 3 >= low; j -= 4) TransformGroup<4>(z, h, n, low, igh, j);
  switch (j - low + 1) {
    case 3: TransformGroup<3>(z, h, n, low, igh, j); break;
    case 2: TransformGroup<2>(z, h, n, low, igh, j); break;
    case 1: TransformGroup<1>(z, h, n, low, igh, j); break;
    default: break;
  }
}

#endif  // QUELMAR_EISPACK_AVX2

bool SideBySide(StepMethod method) {
#if QUELMAR_EISPACK_AVX2
  return method == StepMethod::kSideBySide && __builtin_cpu_supports("avx2");
#else
  (void)method;
  return false;
#endif
}

}  // namespace

StepMethod BestStepMethod() {
  return SideBySide(StepMethod::kSideBySide) ? StepMethod::kSideBySide
                                             : StepMethod::kOneByOne;
}

void DoubleStepTransformation(EntryPool& pool, int h, int z, int n, int k,
                              int last, int low, int igh, bool notlas,
                              const Reflection& f, StepMethod method) {
#if QUELMAR_EISPACK_AVX2
  if (SideBySide(method)) {
    DoubleStepByEight(&pool[h], &pool[z], n, k, last, low, igh, notlas, f);
    return;
  }
#else
  (void)method;
#endif
  DoubleStepOutOfLine(&pool[h], &pool[z], n, k, last, low, igh, notlas, f);
}

void TransformVectors(EntryPool& pool, int z, int h, int n, int low,
                      int igh, StepMethod method) {
  if (low > igh) {
    // No rows to form; the columns' sums are never computed.
    return;
  }
#if QUELMAR_EISPACK_AVX2
  if (SideBySide(method)) {
    TransformVectorsByEight(&pool[z], &pool[h], n, low, igh);
    return;
  }
#else
  (void)method;
#endif
  TransformVectorsOneByOne(&pool[z], &pool[h], n, low, igh);
}

}  // namespace quelmar
