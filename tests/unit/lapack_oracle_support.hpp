// The reference LAPACK and BLAS routines that the oracle tests compare our
// routines with, declared with gfortran's calling convention: every
// argument by reference, column-major arrays, and the length of each
// character argument appended after the others. Only the oracle test links
// the libraries; the program and its core library never see them.
#pragma once

#include <cstddef>

extern "C" {

// BLAS
void sgemm_(const char* transa, const char* transb, const int* m, const int* n,
            const int* k, const float* alpha, const float* a, const int* lda,
            const float* b, const int* ldb, const float* beta, float* c,
            const int* ldc, std::size_t transa_len, std::size_t transb_len);

// LU: factorisation, condition estimate, inverse, solve.
float slange_(const char* norm, const int* m, const int* n, const float* a,
              const int* lda, float* work, std::size_t norm_len);
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv,
             int* info);
void sgecon_(const char* norm, const int* n, const float* a, const int* lda,
             const float* anorm, float* rcond, float* work, int* iwork,
             int* info, std::size_t norm_len);
void sgetri_(const int* n, float* a, const int* lda, const int* ipiv,
             float* work, const int* lwork, int* info);
void sgesv_(const int* n, const int* nrhs, float* a, const int* lda, int* ipiv,
            float* b, const int* ldb, int* info);

// Least squares, pivoted QR, singular values.
void sgels_(const char* trans, const int* m, const int* n, const int* nrhs,
            float* a, const int* lda, float* b, const int* ldb, float* work,
            const int* lwork, int* info, std::size_t trans_len);
void sgelsy_(const int* m, const int* n, const int* nrhs, float* a,
             const int* lda, float* b, const int* ldb, int* jpvt,
             const float* rcond, int* rank, float* work, const int* lwork,
             int* info);
void sgeqp3_(const int* m, const int* n, float* a, const int* lda, int* jpvt,
             float* tau, float* work, const int* lwork, int* info);
void sgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n,
             float* a, const int* lda, float* s, float* u, const int* ldu,
             float* vt, const int* ldvt, float* work, const int* lwork,
             int* info, std::size_t jobu_len, std::size_t jobvt_len);

// Eigenvalues: balancing and the nonsymmetric eigenproblem.
void sgebal_(const char* job, const int* n, float* a, const int* lda, int* ilo,
             int* ihi, float* scale, int* info, std::size_t job_len);
void sgeev_(const char* jobvl, const char* jobvr, const int* n, float* a,
            const int* lda, float* wr, float* wi, float* vl, const int* ldvl,
            float* vr, const int* ldvr, float* work, const int* lwork,
            int* info, std::size_t jobvl_len, std::size_t jobvr_len);
}
