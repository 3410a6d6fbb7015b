// Compiles the kernels of the file QUELMAR_LANES_KERNELS names once for
// each vector width, each copy in its own namespace (quelmar::w128,
// quelmar::w256, quelmar::w512) and its own target region, beside that
// width's Lanes (lanes_x86.inc). The kernels are written once over Lanes;
// a width is one more region here. QUELMAR_LANES_X86 is 1 where the
// copies exist (x86-64 with GCC or Clang), else 0 and only the scalar
// path is there. Included by a source file once, at namespace scope
// outside any namespace.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUELMAR_LANES_X86 1

#pragma GCC push_options
#pragma GCC target("avx,fma")
namespace quelmar::w128 {
#define QUELMAR_LANES_BITS 128
#include "linalg/lanes_x86.inc"
#include QUELMAR_LANES_KERNELS
#undef QUELMAR_LANES_BITS
}  // namespace quelmar::w128
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace quelmar::w256 {
#define QUELMAR_LANES_BITS 256
#include "linalg/lanes_x86.inc"
#include QUELMAR_LANES_KERNELS
#undef QUELMAR_LANES_BITS
}  // namespace quelmar::w256
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512dq,avx512bw,avx2,fma")
namespace quelmar::w512 {
#define QUELMAR_LANES_BITS 512
#include "linalg/lanes_x86.inc"
#include QUELMAR_LANES_KERNELS
#undef QUELMAR_LANES_BITS
}  // namespace quelmar::w512
#pragma GCC pop_options

#else
#define QUELMAR_LANES_X86 0
#endif
