// One hash per job and order of everything our side of the benchmarks
// computes on many random inputs, on standard output: two builds whose
// digests agree compute bit-identical results (two revisions, or the
// native program and the WebAssembly one).
#pragma once

namespace quelmar::bench {

// 0, or 1 when a repeated run on the same stored arguments differed.
int Digest();

}  // namespace quelmar::bench
