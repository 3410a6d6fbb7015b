// The vector width of the side-by-side kernels, chosen once per process.
#include "linalg/vector_width.hpp"

#include <cstdlib>
#include <cstring>

namespace quelmar {

namespace {

VectorWidth ProcessorsWidestWidth() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw")) {
    return VectorWidth::k512;
  }
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    return VectorWidth::k256;
  }
  if (__builtin_cpu_supports("avx")) return VectorWidth::k128;
#elif defined(__wasm_simd128__)
  // WebAssembly's 128-bit SIMD, built in with -msimd128: every engine that
  // loads the module runs it.
  return VectorWidth::k128;
#endif
  return VectorWidth::kScalar;
}

}  // namespace

VectorWidth WidestVectorWidth() {
  // Asked once: the kernels check the width they are given on every call.
  static const VectorWidth widest = ProcessorsWidestWidth();
  return widest;
}

bool RunsVectorWidth(VectorWidth width) {
  return static_cast<int>(width) <= static_cast<int>(WidestVectorWidth());
}

VectorWidth RequestedVectorWidth(const char* value, VectorWidth widest) {
  if (value == nullptr) return widest;
  if (std::strcmp(value, "512") == 0) return VectorWidth::k512;
  if (std::strcmp(value, "256") == 0) return VectorWidth::k256;
  if (std::strcmp(value, "128") == 0) return VectorWidth::k128;
  if (std::strcmp(value, "scalar") == 0) return VectorWidth::kScalar;
  return widest;
}

VectorWidth ProgramVectorWidth() {
  static const VectorWidth chosen = [] {
    const VectorWidth widest = WidestVectorWidth();
    const VectorWidth requested =
        RequestedVectorWidth(std::getenv("QUELMAR_VECTOR_WIDTH"), widest);
    return RunsVectorWidth(requested) ? requested : widest;
  }();
  return chosen;
}

std::string_view VectorWidthName(VectorWidth width) {
  switch (width) {
    case VectorWidth::k512: return "512";
    case VectorWidth::k256: return "256";
    case VectorWidth::k128: return "128";
    case VectorWidth::kScalar: break;
  }
  return "scalar";
}

}  // namespace quelmar
