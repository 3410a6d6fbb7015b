// The LAPACK side of every job, in single precision, doing the same
// mathematical job at the same size with the routines of one library. Each run
// starts from a fresh copy of the inputs (the routines overwrite them, as
// ours overwrite the argument copies); workspaces are sized once, by the
// routines' own workspace queries, before any run.
#include <algorithm>
#include <cmath>

#include "jobs.hpp"
#include "lapack.hpp"

namespace quelmar::bench {

namespace {

constexpr std::size_t kOne = 1;

int QueriedSize(float answer) { return static_cast<int>(answer) + 1; }

}  // namespace

struct LapackJob::State {
  State(const Problem& p, const Routines& r) : problem(p), lib(r), n(p.n) {}

  Problem problem;
  const Routines& lib;
  int n;
  int info = 0;
  int lwork = 1;
  std::vector<float> a, b, x, work, tau, wr, wi, vr, p, w, result;
  std::vector<int> ipiv, jpvt, iwork;
  float rcond = 0.0f;
  float det[2] = {0.0f, 0.0f};

  void Run();
  void Power();
  void FactorWithEstimate();
};

LapackJob::LapackJob(const Problem& problem, const Routines& routines)
    : state_(std::make_unique<State>(problem, routines)) {
  State& st = *state_;
  const Routines& lib = routines;
  const int n = st.n;
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  st.a = problem.a;
  st.b = problem.b;
  st.x.assign(n, 0.0f);
  st.tau.assign(n, 0.0f);
  st.wr.assign(n, 0.0f);
  st.wi.assign(n, 0.0f);
  st.vr.assign(nn, 0.0f);
  st.p.assign(nn, 0.0f);
  st.w.assign(nn, 0.0f);
  st.result.assign(nn, 0.0f);
  st.ipiv.assign(n, 0);
  st.jpvt.assign(n, 0);
  st.iwork.assign(n, 0);

  // The largest workspace any routine of the job asks for.
  int lwork = 4 * n;
  float answer = 0.0f;
  const int query = -1;
  int info = 0;
  const int r = problem.rank;
  switch (problem.job) {
    case Job::Invert:
      lib.sgetri(&n, st.a.data(), &n, st.ipiv.data(), &answer, &query, &info);
      lwork = std::max(lwork, QueriedSize(answer));
      break;
    case Job::SolveQR: {
      const int one = 1;
      lib.sgeqp3(&n, &n, st.a.data(), &n, st.jpvt.data(), st.tau.data(),
                 &answer, &query, &info);
      lwork = std::max(lwork, QueriedSize(answer));
      lib.sormqr("L", "T", &n, &one, &r, st.a.data(), &n, st.tau.data(),
                 st.b.data(), &n, &answer, &query, &info, kOne, kOne);
      lwork = std::max(lwork, QueriedSize(answer));
      break;
    }
    case Job::Reduce:
    case Job::Nullspace:
      lib.sgeqp3(&n, &n, st.a.data(), &n, st.jpvt.data(), st.tau.data(),
                 &answer, &query, &info);
      lwork = std::max(lwork, QueriedSize(answer));
      break;
    case Job::Orthonormalize:
      lib.sgeqp3(&n, &n, st.a.data(), &n, st.jpvt.data(), st.tau.data(),
                 &answer, &query, &info);
      lwork = std::max(lwork, QueriedSize(answer));
      lib.sorgqr(&n, &r, &r, st.a.data(), &n, st.tau.data(), &answer, &query,
                 &info);
      lwork = std::max(lwork, QueriedSize(answer));
      break;
    case Job::Diagonalize:
    case Job::Dominant: {
      const int ldvl = 1;
      float vl = 0.0f;
      lib.sgeev("N", "V", &n, st.a.data(), &n, st.wr.data(), st.wi.data(), &vl,
                &ldvl, st.vr.data(), &n, &answer, &query, &info, kOne, kOne);
      lwork = std::max(lwork, QueriedSize(answer));
      break;
    }
    default: break;
  }
  st.lwork = lwork;
  st.work.assign(lwork, 0.0f);
}

LapackJob::~LapackJob() = default;

void LapackJob::Run() { state_->Run(); }

// The LU factors of a with the estimate of its reciprocal condition, as
// SGECO gives both.
void LapackJob::State::FactorWithEstimate() {
  const float anorm = lib.slange("1", &n, &n, a.data(), &n, work.data(), kOne);
  lib.sgetrf(&n, &n, a.data(), &n, ipiv.data(), &info);
  lib.sgecon("1", &n, a.data(), &n, &anorm, &rcond, work.data(), iwork.data(),
             &info, kOne);
}

// A^e by the same left-to-right binary powering as the program: the same
// number of products, each one sgemm.
void LapackJob::State::Power() {
  const float one = 1.0f;
  const float zero = 0.0f;
  const int e = kExponent;
  std::copy(problem.a.begin(), problem.a.end(), p.begin());
  float* pp = p.data();
  float* ww = w.data();
  int cur = 1;
  int c = 1;
  while (e / c > 1) c *= 2;
  while (e > cur) {
    cur *= 2;
    c /= 2;
    lib.sgemm("N", "N", &n, &n, &n, &one, pp, &n, pp, &n, &zero, ww, &n, kOne,
              kOne);
    std::swap(pp, ww);
    if (e > cur && e / c - cur == 1) {
      ++cur;
      lib.sgemm("N", "N", &n, &n, &n, &one, pp, &n, problem.a.data(), &n, &zero,
                ww, &n, kOne, kOne);
      std::swap(pp, ww);
    }
  }
  std::copy(pp, pp + static_cast<std::size_t>(n) * n, result.begin());
}

void LapackJob::State::Run() {
  const int one = 1;
  const int r = problem.rank;
  std::copy(problem.a.begin(), problem.a.end(), a.begin());

  switch (problem.job) {
    case Job::Invert: {
      FactorWithEstimate();
      if (1.0 + static_cast<double>(rcond) != 1.0) {
        lib.sgetri(&n, a.data(), &n, ipiv.data(), work.data(), &lwork, &info);
      }
      std::copy(a.begin(), a.end(), result.begin());
      break;
    }
    case Job::SolveLU: {
      // The work of ours: the factors with a condition estimate, and the
      // solution only when the estimate does not call A singular.
      std::copy(problem.b.begin(), problem.b.end(), b.begin());
      FactorWithEstimate();
      if (1.0 + static_cast<double>(rcond) != 1.0) {
        lib.sgetrs("N", &n, &one, a.data(), &n, ipiv.data(), b.data(), &n,
                   &info, kOne);
      }
      std::copy(b.begin(), b.end(), result.begin());
      break;
    }
    case Job::SolveQR: {
      // The basic solution for the first r pivot columns: sgeqp3, then
      // trans(Q) * b, then R11 * x = (trans(Q) * b)(1..r).
      std::copy(problem.b.begin(), problem.b.end(), b.begin());
      std::fill(jpvt.begin(), jpvt.end(), 0);
      lib.sgeqp3(&n, &n, a.data(), &n, jpvt.data(), tau.data(), work.data(),
                 &lwork, &info);
      lib.sormqr("L", "T", &n, &one, &r, a.data(), &n, tau.data(), b.data(), &n,
                 work.data(), &lwork, &info, kOne, kOne);
      lib.strtrs("U", "N", "N", &r, &one, a.data(), &n, b.data(), &n, &info,
                 kOne, kOne, kOne);
      std::fill(result.begin(), result.begin() + n, 0.0f);
      for (int i = 0; i < r; ++i) result[jpvt[i] - 1] = b[i];
      break;
    }
    case Job::Reduce: {
      // Condition estimate and determinant from the LU factors, then the
      // QR decomposition with column pivoting of A.
      FactorWithEstimate();
      det[0] = 1.0f;
      det[1] = 0.0f;
      for (int i = 0; i < n && det[0] != 0.0f; ++i) {
        if (ipiv[i] != i + 1) det[0] = -det[0];
        det[0] = a[i + static_cast<std::size_t>(i) * n] * det[0];
        if (det[0] == 0.0f) break;
        while (std::fabs(det[0]) < 1.0f) { det[0] *= 10.0f; det[1] -= 1.0f; }
        while (std::fabs(det[0]) >= 10.0f) { det[0] /= 10.0f; det[1] += 1.0f; }
      }
      std::copy(problem.a.begin(), problem.a.end(), a.begin());
      std::fill(jpvt.begin(), jpvt.end(), 0);
      lib.sgeqp3(&n, &n, a.data(), &n, jpvt.data(), tau.data(), work.data(),
                 &lwork, &info);
      std::copy(a.begin(), a.end(), result.begin());
      break;
    }
    case Job::Nullspace: {
      // Column m > r of A P is expressed through the first r: solve
      // R11 * b = R12(:, m - r) for all of them at once, in place.
      std::fill(jpvt.begin(), jpvt.end(), 0);
      lib.sgeqp3(&n, &n, a.data(), &n, jpvt.data(), tau.data(), work.data(),
                 &lwork, &info);
      const int count = n - r;
      lib.strtrs("U", "N", "N", &r, &count, a.data(), &n,
                 a.data() + static_cast<std::size_t>(r) * n, &n, &info, kOne,
                 kOne, kOne);
      for (int t = 0; t < count; ++t) {
        float* v = result.data() + static_cast<std::size_t>(t) * n;
        std::fill(v, v + n, 0.0f);
        const float* coefficients = a.data() + static_cast<std::size_t>(r + t) * n;
        for (int i = 0; i < r; ++i) v[jpvt[i] - 1] = coefficients[i];
        v[jpvt[r + t] - 1] = -1.0f;
      }
      break;
    }
    case Job::Orthonormalize: {
      std::fill(jpvt.begin(), jpvt.end(), 0);
      lib.sgeqp3(&n, &n, a.data(), &n, jpvt.data(), tau.data(), work.data(),
                 &lwork, &info);
      lib.sorgqr(&n, &r, &r, a.data(), &n, tau.data(), work.data(), &lwork,
                 &info);
      std::copy(a.begin(), a.begin() + static_cast<std::size_t>(n) * r,
                result.begin());
      break;
    }
    case Job::Diagonalize:
    case Job::Dominant: {
      const int ldvl = 1;
      float vl = 0.0f;
      lib.sgeev("N", "V", &n, a.data(), &n, wr.data(), wi.data(), &vl, &ldvl,
                vr.data(), &n, work.data(), &lwork, &info, kOne, kOne);
      if (problem.job == Job::Dominant && info == 0) {
        // The eigenvalue of largest modulus and its eigenvector with its
        // components summing to 1 where that is possible.
        int d = 0;
        float best = 0.0f;
        for (int k = 0; k < n; ++k) {
          const float m = wr[k] * wr[k] + wi[k] * wi[k];
          if (m > best) { best = m; d = k; }
        }
        if (wi[d] < 0.0f) --d;
        float* column = vr.data() + static_cast<std::size_t>(d) * n;
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) sum += column[i];
        if (static_cast<double>(sum) + 1.0 != 1.0) {
          const int columns = wi[d] != 0.0f ? 2 : 1;
          for (int i = 0; i < n * columns; ++i) column[i] /= sum;
        }
      }
      std::copy(wr.begin(), wr.end(), result.begin());
      std::copy(wi.begin(), wi.end(), result.begin() + n);
      break;
    }
    case Job::Multiply: {
      const float alpha = 1.0f;
      const float beta = 0.0f;
      lib.sgemm("N", "N", &n, &n, &n, &alpha, a.data(), &n, a.data(), &n, &beta,
                result.data(), &n, kOne, kOne);
      break;
    }
    case Job::Exponentiate: Power(); break;
  }
}

std::vector<float> LapackJob::Output() const { return state_->result; }

}  // namespace quelmar::bench
