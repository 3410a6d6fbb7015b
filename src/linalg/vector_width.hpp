// The width of the vector registers the side-by-side kernels use.
//
// Every width gives the same bits: each lane does the scalar arithmetic of
// one entry, in the published order; only how many entries are worked on
// at once changes. The kernels take a width; the overloads without one use
// ProgramVectorWidth().
#pragma once

#include <string_view>

namespace quelmar {

// kScalar is the exact scalar path (the published loops); k128, k256 and
// k512 hold 4, 8 and 16 singles to a register.
enum class VectorWidth { kScalar = 0, k128 = 128, k256 = 256, k512 = 512 };

// The widest width this processor runs: k512 where it has AVX-512 (F, VL,
// DQ and BW), k256 where it has AVX2 and FMA, k128 where it has AVX (the
// masked loads and stores of the 128-bit path need it), k128 in a
// WebAssembly build with 128-bit SIMD, else kScalar.
VectorWidth WidestVectorWidth();

// True when this processor runs the width (kScalar always).
bool RunsVectorWidth(VectorWidth width);

// The width QUELMAR_VECTOR_WIDTH names: "512", "256", "128" or "scalar";
// kWidest for anything else (unset or empty too).
VectorWidth RequestedVectorWidth(const char* value, VectorWidth widest);

// The width the program's kernels use: QUELMAR_VECTOR_WIDTH's, or the
// widest, but never one the processor does not run (a request for a wider
// one gets the widest). Chosen on the first call, which main makes before
// the session starts, and fixed from then on: the one process-wide choice.
VectorWidth ProgramVectorWidth();

// "512", "256", "128" or "scalar".
std::string_view VectorWidthName(VectorWidth width);

}  // namespace quelmar
