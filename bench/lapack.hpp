// The reference LAPACK and BLAS routines the benchmarks call, with the
// calling convention of gfortran: every argument by reference, and the
// length of each character argument appended at the end.
#pragma once

#include <cstddef>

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
