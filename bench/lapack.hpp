// The LAPACK and BLAS routines the benchmarks call, with the calling
// convention of gfortran: every argument by reference, and the length of
// each character argument appended at the end. Two libraries supply them:
// the reference builds linked into the executable, and OpenBLAS opened
// beside them; a table of pointers says which one a job calls.
#pragma once

#include <cstddef>
#include <string>

extern "C" {

float slange_(const char* norm, const int* m, const int* n, const float* a,
              const int* lda, float* work, std::size_t norm_len);
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv,
             int* info);
void sgecon_(const char* norm, const int* n, const float* a, const int* lda,
             const float* anorm, float* rcond, float* work, int* iwork,
             int* info, std::size_t norm_len);
void sgetri_(const int* n, float* a, const int* lda, const int* ipiv,
             float* work, const int* lwork, int* info);
void sgetrs_(const char* trans, const int* n, const int* nrhs, const float* a,
             const int* lda, const int* ipiv, float* b, const int* ldb,
             int* info, std::size_t trans_len);
void sgeqp3_(const int* m, const int* n, float* a, const int* lda, int* jpvt,
             float* tau, float* work, const int* lwork, int* info);
void sormqr_(const char* side, const char* trans, const int* m, const int* n,
             const int* k, const float* a, const int* lda, const float* tau,
             float* c, const int* ldc, float* work, const int* lwork, int* info,
             std::size_t side_len, std::size_t trans_len);
void strtrs_(const char* uplo, const char* trans, const char* diag,
             const int* n, const int* nrhs, const float* a, const int* lda,
             float* b, const int* ldb, int* info, std::size_t uplo_len,
             std::size_t trans_len, std::size_t diag_len);
void sorgqr_(const int* m, const int* n, const int* k, float* a,
             const int* lda, const float* tau, float* work, const int* lwork,
             int* info);
void sgeev_(const char* jobvl, const char* jobvr, const int* n, float* a,
            const int* lda, float* wr, float* wi, float* vl, const int* ldvl,
            float* vr, const int* ldvr, float* work, const int* lwork,
            int* info, std::size_t jobvl_len, std::size_t jobvr_len);
void sgemm_(const char* transa, const char* transb, const int* m, const int* n,
            const int* k, const float* alpha, const float* a, const int* lda,
            const float* b, const int* ldb, const float* beta, float* c,
            const int* ldc, std::size_t transa_len, std::size_t transb_len);
}

namespace quelmar::bench {

struct Routines {
  const char* name;  // "LAPACK" or "OpenBLAS", for the table
  decltype(&slange_) slange;
  decltype(&sgetrf_) sgetrf;
  decltype(&sgecon_) sgecon;
  decltype(&sgetri_) sgetri;
  decltype(&sgetrs_) sgetrs;
  decltype(&sgeqp3_) sgeqp3;
  decltype(&sormqr_) sormqr;
  decltype(&strtrs_) strtrs;
  decltype(&sorgqr_) sorgqr;
  decltype(&sgeev_) sgeev;
  decltype(&sgemm_) sgemm;
};

// The reference builds the executable links.
const Routines& Reference();

// OpenBLAS, opened once on first use from its own file and held to one
// thread; null when it cannot be opened (why goes to *problem).
const Routines* OpenBlas(std::string* problem);

// The file a routine was loaded from, to show which library is measured.
const char* LoadedFrom(const void* routine);

// OpenBLAS's own account of itself (version, build, core) and its thread
// count; empty when it is not open.
std::string OpenBlasConfig();

}  // namespace quelmar::bench
