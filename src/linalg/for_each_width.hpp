// Compiles the kernels of the file QUELMAR_LANES_KERNELS names once for
// each vector width, each copy in its own namespace (quelmar::w128,
// quelmar::w256, quelmar::w512) and its own target region, beside that
// width's Lanes (lanes_x86.inc). The kernels are written once over Lanes;
// a width is one more region here. QUELMAR_LANES_X86 is 1 where the
// three copies exist (x86-64 with GCC or Clang); QUELMAR_LANES_WASM is 1
// where WebAssembly's 128-bit SIMD gives quelmar::w128 alone
// (lanes_wasm.inc); QUELMAR_LANES_128 is 1 where w128 exists. Elsewhere
// only the scalar path is there. Included by a source file once, at
// namespace scope outside any namespace.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUELMAR_LANES_X86 1

// Every function defined between the two is compiled for the target.
#if defined(__clang__)
#define QUELMAR_TARGET_PRAGMA(text) _Pragma(#text)
#define QUELMAR_TARGET_BEGIN(isa) \
  QUELMAR_TARGET_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define QUELMAR_TARGET_END _Pragma("clang attribute pop")
#else
#define QUELMAR_TARGET_PRAGMA(text) _Pragma(#text)
#define QUELMAR_TARGET_BEGIN(isa) \
  _Pragma("GCC push_options") QUELMAR_TARGET_PRAGMA(GCC target(isa))
#define QUELMAR_TARGET_END _Pragma("GCC pop_options")
#endif

QUELMAR_TARGET_BEGIN("avx,fma")
namespace quelmar::w128 {
#define QUELMAR_LANES_BITS 128
#include "linalg/lanes_x86.inc"
#include QUELMAR_LANES_KERNELS
#undef QUELMAR_LANES_BITS
}  // namespace quelmar::w128
QUELMAR_TARGET_END

QUELMAR_TARGET_BEGIN("avx2,fma")
namespace quelmar::w256 {
#define QUELMAR_LANES_BITS 256
#include "linalg/lanes_x86.inc"
#include QUELMAR_LANES_KERNELS
#undef QUELMAR_LANES_BITS
}  // namespace quelmar::w256
QUELMAR_TARGET_END

QUELMAR_TARGET_BEGIN("avx512f,avx512vl,avx512dq,avx512bw,avx2,fma")
namespace quelmar::w512 {
#define QUELMAR_LANES_BITS 512
#include "linalg/lanes_x86.inc"
#include QUELMAR_LANES_KERNELS
#undef QUELMAR_LANES_BITS
}  // namespace quelmar::w512
QUELMAR_TARGET_END

#undef QUELMAR_TARGET_BEGIN
#undef QUELMAR_TARGET_END
#undef QUELMAR_TARGET_PRAGMA
#define QUELMAR_LANES_WASM 0
#define QUELMAR_LANES_128 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define QUELMAR_LANES_X86 0
#define QUELMAR_LANES_WASM 1
#define QUELMAR_LANES_128 1

namespace quelmar::w128 {
#define QUELMAR_LANES_BITS 128
#include "linalg/lanes_wasm.inc"
#include QUELMAR_LANES_KERNELS
#undef QUELMAR_LANES_BITS
}  // namespace quelmar::w128
#else
#define QUELMAR_LANES_X86 0
#define QUELMAR_LANES_WASM 0
#define QUELMAR_LANES_128 0
#endif
