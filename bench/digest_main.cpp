// quelmar_digest: the digest of quelmar_bench --digest alone, without the
// benchmark library or LAPACK, so that every build of the program can
// print it.
#include "digest.hpp"

int main() { return quelmar::bench::Digest(); }
