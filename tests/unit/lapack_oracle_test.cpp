// Oracle tests: the LU, QR and eigenvalue results of our routines and of
// the commands built on them, against reference LAPACK on seeded random and
// structured matrices. Each check is a property that holds for backward
// stable single-precision algorithms, with a bound made of the unit
// roundoff u = 2^-24, the dimensions and, where the answer itself is
// sensitive to rounding, the condition of the problem. The constant in
// front of each bound is stated where it is defined.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "eigen/eigen_commands.hpp"
#include "linalg/linpack.hpp"
#include "support/typed_session.hpp"
#include "unit/lapack_oracle_support.hpp"
#include "workspace/workspace_invariants.hpp"

namespace quelmar {
namespace {

using Complex = std::complex<double>;
using Vector = std::vector<double>;

constexpr double kU = 5.9604644775390625e-8;  // 2^-24

// ---------------------------------------------------------------------
// Dense matrices in double, column-major, addressed from 1. The test
// matrices hold single-precision values; products and norms of the checks
// are formed in double, so their own rounding is negligible.

struct Mat {
  int rows = 0;
  int cols = 0;
  Vector v;

  Mat() = default;
  Mat(int r, int c) : rows(r), cols(c), v(static_cast<std::size_t>(r) * c, 0.0) {}
  std::size_t Index(int i, int j) const {
    return static_cast<std::size_t>(j - 1) * rows + (i - 1);
  }
  double& operator()(int i, int j) { return v[Index(i, j)]; }
  double operator()(int i, int j) const { return v[Index(i, j)]; }
  Vector Column(int j) const {
    return Vector(v.begin() + Index(1, j), v.begin() + Index(1, j) + rows);
  }
};

Mat Identity(int n) {
  Mat a(n, n);
  for (int i = 1; i <= n; ++i) a(i, i) = 1.0;
  return a;
}

Mat Multiply(const Mat& a, const Mat& b) {
  Mat c(a.rows, b.cols);
  for (int j = 1; j <= b.cols; ++j)
    for (int k = 1; k <= a.cols; ++k)
      for (int i = 1; i <= a.rows; ++i) c(i, j) += a(i, k) * b(k, j);
  return c;
}

Mat Transpose(const Mat& a) {
  Mat t(a.cols, a.rows);
  for (int i = 1; i <= a.rows; ++i)
    for (int j = 1; j <= a.cols; ++j) t(j, i) = a(i, j);
  return t;
}

Mat Minus(Mat a, const Mat& b) {
  for (std::size_t k = 0; k < a.v.size(); ++k) a.v[k] -= b.v[k];
  return a;
}

Mat RoundedToFloat(Mat a) {
  for (double& x : a.v) x = static_cast<float>(x);
  return a;
}

double Norm1(const Mat& a) {
  double best = 0.0;
  for (int j = 1; j <= a.cols; ++j) {
    double sum = 0.0;
    for (int i = 1; i <= a.rows; ++i) sum += std::fabs(a(i, j));
    best = std::max(best, sum);
  }
  return best;
}

double NormF(const Mat& a) {
  double sum = 0.0;
  for (double x : a.v) sum += x * x;
  return std::sqrt(sum);
}

Vector Times(const Mat& a, const Vector& x) {
  Vector y(a.rows, 0.0);
  for (int j = 1; j <= a.cols; ++j)
    for (int i = 1; i <= a.rows; ++i) y[i - 1] += a(i, j) * x[j - 1];
  return y;
}

Vector Minus(Vector a, const Vector& b) {
  for (std::size_t k = 0; k < a.size(); ++k) a[k] -= b[k];
  return a;
}

double Norm2(const Vector& x) {
  double sum = 0.0;
  for (double e : x) sum += e * e;
  return std::sqrt(sum);
}

double NormInf(const Vector& x) {
  double best = 0.0;
  for (double e : x) best = std::max(best, std::fabs(e));
  return best;
}

std::vector<float> Floats(const Mat& a) {
  return std::vector<float>(a.v.begin(), a.v.end());
}

Mat FromFloats(int rows, int cols, const std::vector<float>& f) {
  Mat a(rows, cols);
  for (std::size_t k = 0; k < a.v.size(); ++k) a.v[k] = f[k];
  return a;
}

// The inverse in double by Gauss-Jordan elimination with partial
// pivoting: accurate to about 1e-16 times the condition, far below what
// single precision can reach, so it serves as the exact inverse.
Mat InverseInDouble(const Mat& a) {
  const int n = a.rows;
  Mat w = a;
  Mat x = Identity(n);
  for (int k = 1; k <= n; ++k) {
    int p = k;
    for (int i = k + 1; i <= n; ++i)
      if (std::fabs(w(i, k)) > std::fabs(w(p, k))) p = i;
    for (int j = 1; j <= n; ++j) {
      std::swap(w(k, j), w(p, j));
      std::swap(x(k, j), x(p, j));
    }
    const double d = w(k, k);
    for (int j = 1; j <= n; ++j) {
      w(k, j) /= d;
      x(k, j) /= d;
    }
    for (int i = 1; i <= n; ++i) {
      if (i == k || w(i, k) == 0.0) continue;
      const double f = w(i, k);
      for (int j = 1; j <= n; ++j) {
        w(i, j) -= f * w(k, j);
        x(i, j) -= f * x(k, j);
      }
    }
  }
  return x;
}

// ---------------------------------------------------------------------
// Seeded test matrices, every entry a single-precision value.

Mat Uniform(int m, int n, std::mt19937& gen) {
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  Mat a(m, n);
  for (double& x : a.v) x = static_cast<float>(dist(gen));
  return a;
}

Mat Uniform(int m, int n, unsigned seed) {
  std::mt19937 gen(seed);
  return Uniform(m, n, gen);
}

Mat Gaussian(int n, std::mt19937& gen) {
  std::normal_distribution<double> dist(0.0, 1.0);
  Mat a(n, n);
  for (double& x : a.v) x = static_cast<float>(dist(gen));
  return a;
}

// I - 2 v v^T / v^T v for a random v: orthogonal and symmetric.
Mat Reflector(int n, std::mt19937& gen) {
  std::normal_distribution<double> dist(0.0, 1.0);
  Vector v(n);
  for (double& x : v) x = dist(gen);
  const double vv = std::max(Norm2(v) * Norm2(v), 1e-300);
  Mat h = Identity(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) h(i, j) -= 2.0 * v[i - 1] * v[j - 1] / vv;
  return h;
}

// H1 diag(sigma) H2 with singular values from 1 down to 1/kappa, evenly
// spaced in their logarithms: a 2-norm condition of kappa before the
// entries are rounded to single precision.
Mat WithCondition(int n, double kappa, unsigned seed) {
  std::mt19937 gen(seed);
  Mat d(n, n);
  for (int i = 1; i <= n; ++i)
    d(i, i) = n == 1 ? 1.0 : std::pow(kappa, -static_cast<double>(i - 1) / (n - 1));
  return RoundedToFloat(Multiply(Multiply(Reflector(n, gen), d), Reflector(n, gen)));
}

// The product of random m x r and r x n factors, rounded: rank r up to
// the rounding of its entries.
Mat OfRank(int m, int n, int r, unsigned seed) {
  std::mt19937 gen(seed);
  const Mat b = Uniform(m, r, gen);
  const Mat c = Uniform(r, n, gen);
  return RoundedToFloat(Multiply(b, c));
}

// ---------------------------------------------------------------------
// Reference LAPACK, called on single-precision copies.

constexpr std::size_t kOne = 1;

int WorkspaceFromQuery(float answer) { return static_cast<int>(answer) + 1; }

std::vector<float> SingularValues(const Mat& a, Mat* rightVectors = nullptr) {
  std::vector<float> f = Floats(a);
  int m = a.rows;
  int n = a.cols;
  std::vector<float> s(std::min(m, n));
  std::vector<float> vt(static_cast<std::size_t>(n) * n);
  const char* jobvt = rightVectors != nullptr ? "A" : "N";
  float u = 0.0f;
  int ldu = 1;
  int ldvt = n;
  int info = 0;
  float query = 0.0f;
  int lwork = -1;
  sgesvd_("N", jobvt, &m, &n, f.data(), &m, s.data(), &u, &ldu, vt.data(),
          &ldvt, &query, &lwork, &info, kOne, kOne);
  lwork = WorkspaceFromQuery(query);
  std::vector<float> work(lwork);
  sgesvd_("N", jobvt, &m, &n, f.data(), &m, s.data(), &u, &ldu, vt.data(),
          &ldvt, work.data(), &lwork, &info, kOne, kOne);
  EXPECT_EQ(info, 0);
  if (rightVectors != nullptr) *rightVectors = Transpose(FromFloats(n, n, vt));
  return s;
}

struct ReferenceLu {
  Mat inverse;
  Vector x;           // solution of A x = b by sgesv
  float rcond = 0.0f;  // sgecon's estimate of the 1-norm reciprocal condition
  double log10Det = 0.0;
  int detSign = 1;
  double growth = 0.0;  // max |U(i, j)| / max |A(i, j)|
};

ReferenceLu LapackLu(const Mat& a, const Vector& b) {
  int n = a.rows;
  int info = 0;
  ReferenceLu out;
  std::vector<float> f = Floats(a);
  std::vector<int> ipiv(n);
  float unused = 0.0f;
  const float anorm = slange_("1", &n, &n, f.data(), &n, &unused, kOne);
  sgetrf_(&n, &n, f.data(), &n, ipiv.data(), &info);
  EXPECT_EQ(info, 0);

  std::vector<float> work(4 * n);
  std::vector<int> iwork(n);
  sgecon_("1", &n, f.data(), &n, &anorm, &out.rcond, work.data(), iwork.data(),
          &info, kOne);
  EXPECT_EQ(info, 0);

  double maxA = 0.0;
  double maxU = 0.0;
  for (double x : a.v) maxA = std::max(maxA, std::fabs(x));
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j; ++i)
      maxU = std::max(maxU, std::fabs(static_cast<double>(f[(j - 1) * n + i - 1])));
    const double u = f[(j - 1) * n + j - 1];
    out.log10Det += std::log10(std::fabs(u));
    if ((u < 0) != (ipiv[j - 1] != j)) out.detSign = -out.detSign;
  }
  out.growth = maxU / maxA;

  float query = 0.0f;
  int lwork = -1;
  sgetri_(&n, f.data(), &n, ipiv.data(), &query, &lwork, &info);
  lwork = WorkspaceFromQuery(query);
  work.assign(lwork, 0.0f);
  sgetri_(&n, f.data(), &n, ipiv.data(), work.data(), &lwork, &info);
  EXPECT_EQ(info, 0);
  out.inverse = FromFloats(n, n, f);

  std::vector<float> g = Floats(a);
  std::vector<float> x(b.begin(), b.end());
  int nrhs = 1;
  sgesv_(&n, &nrhs, g.data(), &n, ipiv.data(), x.data(), &n, &info);
  EXPECT_EQ(info, 0);
  out.x.assign(x.begin(), x.end());
  return out;
}

// Minimum-norm least-squares solutions of A X = B (sgels, full rank).
Mat LapackLeastSquares(const Mat& a, const Mat& b) {
  int m = a.rows;
  int n = a.cols;
  int nrhs = b.cols;
  int ldb = std::max(m, n);
  std::vector<float> f = Floats(a);
  std::vector<float> x(static_cast<std::size_t>(ldb) * nrhs, 0.0f);
  for (int j = 1; j <= nrhs; ++j)
    for (int i = 1; i <= m; ++i) x[(j - 1) * ldb + i - 1] = static_cast<float>(b(i, j));
  int info = 0;
  float query = 0.0f;
  int lwork = -1;
  sgels_("N", &m, &n, &nrhs, f.data(), &m, x.data(), &ldb, &query, &lwork, &info, kOne);
  lwork = WorkspaceFromQuery(query);
  std::vector<float> work(lwork);
  sgels_("N", &m, &n, &nrhs, f.data(), &m, x.data(), &ldb, work.data(), &lwork,
         &info, kOne);
  EXPECT_EQ(info, 0);
  Mat out(n, nrhs);
  for (int j = 1; j <= nrhs; ++j)
    for (int i = 1; i <= n; ++i) out(i, j) = x[(j - 1) * ldb + i - 1];
  return out;
}

// Least-squares solutions of a rank-deficient A X = B by sgelsy, and the
// rank it found with the threshold rcond.
Mat LapackRankRevealingSolve(const Mat& a, const Mat& b, float rcond, int& rank) {
  int m = a.rows;
  int n = a.cols;
  int nrhs = b.cols;
  int ldb = std::max(m, n);
  std::vector<float> f = Floats(a);
  std::vector<float> x(static_cast<std::size_t>(ldb) * nrhs, 0.0f);
  for (int j = 1; j <= nrhs; ++j)
    for (int i = 1; i <= m; ++i) x[(j - 1) * ldb + i - 1] = static_cast<float>(b(i, j));
  std::vector<int> jpvt(n, 0);
  int info = 0;
  float query = 0.0f;
  int lwork = -1;
  sgelsy_(&m, &n, &nrhs, f.data(), &m, x.data(), &ldb, jpvt.data(), &rcond,
          &rank, &query, &lwork, &info);
  lwork = WorkspaceFromQuery(query);
  std::vector<float> work(lwork);
  sgelsy_(&m, &n, &nrhs, f.data(), &m, x.data(), &ldb, jpvt.data(), &rcond,
          &rank, work.data(), &lwork, &info);
  EXPECT_EQ(info, 0);
  Mat out(n, nrhs);
  for (int j = 1; j <= nrhs; ++j)
    for (int i = 1; i <= n; ++i) out(i, j) = x[(j - 1) * ldb + i - 1];
  return out;
}

struct ReferenceQr {
  std::vector<int> order;   // jpvt of sgeqp3, 1-based
  std::vector<double> diag;  // |R(k, k)|, k = 1..min(m, n)
};

ReferenceQr LapackPivotedQr(const Mat& a) {
  int m = a.rows;
  int n = a.cols;
  std::vector<float> f = Floats(a);
  std::vector<int> jpvt(n, 0);  // every column free
  std::vector<float> tau(std::min(m, n));
  int info = 0;
  float query = 0.0f;
  int lwork = -1;
  sgeqp3_(&m, &n, f.data(), &m, jpvt.data(), tau.data(), &query, &lwork, &info);
  lwork = WorkspaceFromQuery(query);
  std::vector<float> work(lwork);
  sgeqp3_(&m, &n, f.data(), &m, jpvt.data(), tau.data(), work.data(), &lwork, &info);
  EXPECT_EQ(info, 0);
  ReferenceQr out;
  out.order = jpvt;
  for (int k = 1; k <= std::min(m, n); ++k)
    out.diag.push_back(std::fabs(f[(k - 1) * m + k - 1]));
  return out;
}

// The eigenproblem of A as LAPACK solves it: balance (sgebal, permutation
// and scaling), then sgeev on the balanced matrix, whose eigenvalues are
// exactly those of A. The condition of each eigenvalue, s = |y^H x| /
// (|y| |x|) from the left and right eigenvectors, is taken for the
// balanced matrix, the one both algorithms actually work on.
struct ReferenceEigen {
  std::vector<Complex> lambda;
  Vector s;
  Mat balanced;
  int ilo = 1;
  int ihi = 1;
  std::vector<float> scale;

  // w = D^-1 P^T v: a vector of A's coordinates in the balanced ones
  // (the inverse of what sgebak does to right eigenvectors).
  std::vector<Complex> ToBalanced(std::vector<Complex> v) const {
    const int n = static_cast<int>(v.size());
    auto exchange = [&](int i) {
      const int k = static_cast<int>(scale[i - 1]);
      if (k != i) std::swap(v[i - 1], v[k - 1]);
    };
    for (int i = n; i > ihi; --i) exchange(i);
    for (int i = 1; i < ilo; ++i) exchange(i);
    for (int i = ilo; i <= ihi; ++i) v[i - 1] /= static_cast<double>(scale[i - 1]);
    return v;
  }
};

ReferenceEigen LapackEigen(const Mat& a) {
  int n = a.rows;
  int info = 0;
  ReferenceEigen out;
  std::vector<float> f = Floats(a);
  out.scale.assign(n, 0.0f);
  sgebal_("B", &n, f.data(), &n, &out.ilo, &out.ihi, out.scale.data(), &info, kOne);
  EXPECT_EQ(info, 0);
  out.balanced = FromFloats(n, n, f);

  std::vector<float> wr(n), wi(n), vl(static_cast<std::size_t>(n) * n),
      vr(static_cast<std::size_t>(n) * n);
  float query = 0.0f;
  int lwork = -1;
  sgeev_("V", "V", &n, f.data(), &n, wr.data(), wi.data(), vl.data(), &n,
         vr.data(), &n, &query, &lwork, &info, kOne, kOne);
  lwork = WorkspaceFromQuery(query);
  std::vector<float> work(lwork);
  sgeev_("V", "V", &n, f.data(), &n, wr.data(), wi.data(), vl.data(), &n,
         vr.data(), &n, work.data(), &lwork, &info, kOne, kOne);
  EXPECT_EQ(info, 0);

  const Mat left = FromFloats(n, n, vl);
  const Mat right = FromFloats(n, n, vr);
  for (int k = 1; k <= n; ++k) {
    double s = 1.0;
    if (wi[k - 1] == 0.0f) {
      const Vector x = right.Column(k);
      const Vector y = left.Column(k);
      double yx = 0.0;
      for (int i = 0; i < n; ++i) yx += y[i] * x[i];
      s = std::fabs(yx) / (Norm2(x) * Norm2(y));
    } else {
      // Pairs share their condition; columns k0, k0 + 1 hold the real and
      // imaginary parts of the vectors of the member with wi > 0.
      const int k0 = wi[k - 1] > 0.0f ? k : k - 1;
      Complex yx = 0.0;
      double xx = 0.0;
      double yy = 0.0;
      for (int i = 1; i <= n; ++i) {
        const Complex x(right(i, k0), right(i, k0 + 1));
        const Complex y(left(i, k0), left(i, k0 + 1));
        yx += std::conj(y) * x;
        xx += std::norm(x);
        yy += std::norm(y);
      }
      s = std::abs(yx) / std::sqrt(xx * yy);
    }
    out.lambda.emplace_back(wr[k - 1], wi[k - 1]);
    out.s.push_back(s);
  }
  return out;
}

// ---------------------------------------------------------------------
// Our side: the routines on a pool, and the commands in a session.

void Load(EntryPool& pool, int at, const Mat& a) {
  for (std::size_t k = 0; k < a.v.size(); ++k)
    pool[at + static_cast<int>(k)] = static_cast<float>(a.v[k]);
}

Mat Read(const EntryPool& pool, int at, int rows, int cols) {
  Mat a(rows, cols);
  for (std::size_t k = 0; k < a.v.size(); ++k) a.v[k] = pool[at + static_cast<int>(k)];
  return a;
}

// One session per case, with its matrices placed by hand and commands
// typed one line at a time; the echo is off, so the output is exactly what
// the command writes.
class Commands : private TypedSession {
 public:
  Commands() { s.settings.echoOn = false; }

  void Store(const char* name, const Mat& a) {
    TypedSession::Store(name, a.rows, a.cols,
                        [&](int i, int j) { return static_cast<float>(a(i, j)); });
  }

  std::string Run(const std::string& typed) {
    const std::string text = RunCommand(typed + "\n");
    EXPECT_EQ(FindWorkspaceViolations(s.workspace), std::vector<std::string>{})
        << typed;
    return text;
  }

  // The stored matrix; an empty one (with a failure) when it is missing.
  Mat Stored(const char* name) const {
    const MatrixHeader* h = Find(name);
    EXPECT_NE(h, nullptr) << name << " was not stored";
    if (h == nullptr) return Mat();
    return Read(s.workspace.pool, h->start, h->rows, h->cols);
  }

  void Delete(const char* name) { DeleteMatrix(s.workspace, Find(name)); }
};

// The column order that Reduce prints after "in the order".
std::vector<int> PrintedOrder(const std::string& text) {
  const std::string start = "in the order";
  const std::size_t from = text.find(start);
  const std::size_t to = text.find(", is row equivalent to:");
  std::vector<int> order;
  if (from == std::string::npos || to == std::string::npos || to < from) {
    ADD_FAILURE() << "no column order in\n" << text;
    return order;
  }
  std::istringstream numbers(text.substr(from + start.size(), to - from - start.size()));
  int j = 0;
  while (numbers >> j) order.push_back(j);
  return order;
}

std::string Where(int m, int n, unsigned seed) {
  return std::to_string(m) + "x" + std::to_string(n) + " seed " + std::to_string(seed);
}

// ---------------------------------------------------------------------
// The oracle itself is the reference build.

std::string LibraryOf(void* symbol) {
  Dl_info info{};
  if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fname == nullptr)
    return "";
  return info.dli_fname;
}

TEST(LapackOracle, IsTheReferenceBuild) {
  // The generic library names may be taken over by an optimised BLAS;
  // the answers compared here must come from the reference routines, in
  // the folders the build linked them from.
  const std::string blas = LibraryOf(reinterpret_cast<void*>(&sgemm_));
  const std::string lapack = LibraryOf(reinterpret_cast<void*>(&sgetrf_));
  EXPECT_EQ(blas.rfind(QUELMAR_ORACLE_BLAS_DIR "/", 0), 0u) << blas;
  EXPECT_EQ(lapack.rfind(QUELMAR_ORACLE_LAPACK_DIR "/", 0), 0u) << lapack;
  for (const std::string& path : {blas, lapack}) {
    std::error_code error;
    const std::string real = std::filesystem::canonical(path, error).string();
    EXPECT_FALSE(error) << path;
    for (const char* optimised : {"openblas", "atlas", "blis", "mkl"})
      EXPECT_EQ(real.find(optimised), std::string::npos) << real;
  }
}

// ---------------------------------------------------------------------
// LU: condition estimate, determinant, solve and inverse (SGECO, SGEDI_DET,
// SGESL, SGEDI_INV) against sgecon, sgetrf, sgesv and sgetri.
//
// Bounds (C = 4 throughout this group; the factor 4 covers the two sides'
// own errors and the constant of the rounding-error bounds):
// - backward error of the solve: |b - A x| <= C n u g (|A| |x| + |b|) in
//   the infinity norm, g the growth factor of partial pivoting (taken from
//   sgetrf's U; the pivot sequence is the same);
// - forward errors of x, of the inverse and of the determinant relative to
//   the reference: C n u kappa, kappa = |A|_1 |A^-1|_1 from the inverse in
//   double (n u kappa for the determinant's mantissa as well: the relative
//   change of det(A + E) is at most about n kappa |E| / |A|);
// - residual of the inverse: |X A - I|_1 <= C n u g |X|_1 |A|_1;
// - the estimate: both SGECO and sgecon estimate |A^-1|_1 from below, so
//   rcond is never below the true value (up to the rounding of the solves,
//   C n u kappa); and both estimators are within a factor of a few of the
//   truth on all but contrived matrices (Higham, Accuracy and Stability,
//   ch. 15), so the two estimates must agree within a factor of 10.

struct LuCase {
  int n;
  unsigned seed;
  double kappa;  // 0: uniform random entries; else H1 diag H2 of that condition
};

TEST(LapackOracle, LuInverseSolveDeterminantAndConditionEstimate) {
  const LuCase cases[] = {{1, 11, 0},  {2, 12, 0},  {5, 13, 0},    {10, 14, 0},
                          {20, 15, 0}, {32, 16, 0}, {45, 17, 0},   {50, 18, 0},
                          {8, 19, 1e3}, {24, 20, 1e4}, {40, 21, 1e4},
                          {16, 22, 1e5}};
  constexpr double kC = 4.0;
  for (const LuCase& c : cases) {
    const int n = c.n;
    SCOPED_TRACE(Where(n, n, c.seed));
    const Mat a = c.kappa == 0 ? Uniform(n, n, c.seed) : WithCondition(n, c.kappa, c.seed);
    std::mt19937 gen(c.seed + 1000);
    const Mat xTrue = Uniform(n, 1, gen);
    const Mat b = RoundedToFloat(Multiply(a, xTrue));

    const Mat exactInverse = InverseInDouble(a);
    const double kappa = Norm1(a) * Norm1(exactInverse);
    const double kappaInf = Norm1(Transpose(a)) * Norm1(Transpose(exactInverse));
    const ReferenceLu ref = LapackLu(a, b.Column(1));

    // Ours: factor with the estimate, then the determinant, the solve and
    // the inverse from the same factors.
    auto pool = std::make_unique<EntryPool>();
    const int at = 1;
    const int z = at + n * n;
    const int rhs = z + n;
    Load(*pool, at, a);
    Load(*pool, rhs, b);
    PivotVector ipvt;
    Real rcond = -1.0f;
    SGECO(*pool, at, n, ipvt, rcond, z);
    Determinant det{};
    SGEDI_DET(*pool, at, n, ipvt, det);
    SGESL(*pool, at, n, ipvt, rhs);
    const Vector x = Read(*pool, rhs, n, 1).Column(1);
    SGEDI_INV(*pool, at, n, ipvt, z);
    const Mat inverse = Read(*pool, at, n, n);

    // The estimate.
    const double rtrue = 1.0 / kappa;
    EXPECT_GE(rcond * (1.0 + kC * n * kU * kappa), rtrue) << "rcond " << rcond;
    EXPECT_LE(rcond, 10.0 * ref.rcond) << "rcond " << rcond << " sgecon " << ref.rcond;
    EXPECT_GE(rcond, ref.rcond / 10.0) << "rcond " << rcond << " sgecon " << ref.rcond;

    // The determinant.
    EXPECT_GE(std::fabs(det[0]), 1.0f);
    EXPECT_LT(std::fabs(det[0]), 10.0f);
    EXPECT_EQ(det[0] < 0 ? -1 : 1, ref.detSign);
    const double log10Det = std::log10(std::fabs(det[0])) + det[1];
    EXPECT_LE(std::fabs(log10Det - ref.log10Det) * std::log(10.0), kC * n * kU * kappa)
        << "det " << det[0] << "E" << det[1] << " reference 10^" << ref.log10Det;

    // The solve.
    const double xNorm = NormInf(x);
    EXPECT_LE(NormInf(Minus(b.Column(1), Times(a, x))),
              kC * n * kU * ref.growth * (Norm1(Transpose(a)) * xNorm + NormInf(b.Column(1))));
    EXPECT_LE(NormInf(Minus(x, ref.x)), kC * n * kU * kappaInf * NormInf(ref.x));

    // The inverse.
    const double residual = Norm1(Minus(Multiply(inverse, a), Identity(n)));
    EXPECT_LE(residual, kC * n * kU * ref.growth * Norm1(inverse) * Norm1(a));
    EXPECT_LE(Norm1(Minus(inverse, ref.inverse)), kC * n * kU * kappa * Norm1(ref.inverse));
  }
}

// ---------------------------------------------------------------------
// QR with column pivoting through Reduce (R and the printed column order)
// and Orthonormalize (Q), against sgeqp3.
//
// Bounds, with t = min(m, n) and gamma = C (m + n) u, C = 4:
// - A P = Q R and Q^T Q = I: |A P - Q R|_F <= gamma |A|_F and
//   |Q^T Q - I|_F <= gamma sqrt(t) (Householder QR is backward stable
//   with a constant linear in the dimensions);
// - the same pivot order as sgeqp3 (both bring the column of largest
//   remaining norm forward; random columns have no near ties), for all
//   columns at full rank and for the first r at rank r;
// - |R(k, k)| against sgeqp3's: r_kk is the distance of pivot column k
//   from the span of the earlier ones; a backward error E moves it by at
//   most |E| (1 + |a_k| / sigma_min(A_(k-1))), and in a pivoted QR
//   sigma_min(A_(k-1)) is about |r_(k-1)(k-1)|, so the bound is
//   gamma |A|_F (1 + |A|_F / |r_(k-1)(k-1)|);
// - at rank r, |R(k, k)| <= gamma |A|_F for k > r, for both.

struct QrCase {
  int m;
  int n;
  unsigned seed;
  int rank;  // 0: random entries of full rank
};

TEST(LapackOracle, PivotedQrThroughReduceAndOrthonormalize) {
  const QrCase cases[] = {{1, 3, 31, 0},  {3, 1, 32, 0},   {2, 2, 33, 0},
                          {5, 5, 34, 0},  {12, 7, 35, 0},  {7, 12, 36, 0},
                          {20, 20, 37, 0}, {40, 25, 38, 0}, {25, 40, 39, 0},
                          {20, 50, 40, 0}, {6, 6, 41, 2},   {30, 20, 42, 7},
                          {15, 40, 43, 9}};
  constexpr double kC = 4.0;
  for (const QrCase& c : cases) {
    const int m = c.m;
    const int n = c.n;
    const int t = std::min(m, n);
    SCOPED_TRACE(Where(m, n, c.seed) + " rank " + std::to_string(c.rank));
    const Mat a = c.rank == 0 ? Uniform(m, n, c.seed) : OfRank(m, n, c.rank, c.seed);
    const double normA = NormF(a);
    const double gamma = kC * (m + n) * kU;
    const ReferenceQr ref = LapackPivotedQr(a);

    Commands session;
    session.Store("A", a);
    const std::vector<int> order = PrintedOrder(session.Run("RED A R"));
    const Mat reduced = session.Stored("R");
    session.Delete("R");
    session.Run("ORT A Q");
    const Mat q = session.Stored("Q");
    ASSERT_EQ(static_cast<int>(order.size()), n);
    ASSERT_EQ(reduced.rows, m);
    ASSERT_EQ(reduced.cols, n);
    ASSERT_EQ(q.rows, m);
    ASSERT_EQ(q.cols, t);

    Mat r(t, n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= std::min(j, t); ++i) r(i, j) = reduced(i, j);
    Mat ap(m, n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= m; ++i) ap(i, j) = a(i, order[j - 1]);
    EXPECT_LE(NormF(Minus(ap, Multiply(q, r))), gamma * normA);
    EXPECT_LE(NormF(Minus(Multiply(Transpose(q), q), Identity(t))), gamma * std::sqrt(t));

    const int compared = c.rank == 0 ? n : c.rank;
    for (int j = 1; j <= compared; ++j) EXPECT_EQ(order[j - 1], ref.order[j - 1]) << "column " << j;
    const int diagonal = c.rank == 0 ? t : c.rank;
    for (int k = 1; k <= diagonal; ++k) {
      const double previous = k == 1 ? HUGE_VAL : ref.diag[k - 2];
      EXPECT_LE(std::fabs(std::fabs(r(k, k)) - ref.diag[k - 1]),
                gamma * normA * (1.0 + normA / previous))
          << "R(" << k << "," << k << ") " << r(k, k) << " sgeqp3 " << ref.diag[k - 1];
    }
    for (int k = c.rank + 1; c.rank > 0 && k <= t; ++k) {
      EXPECT_LE(std::fabs(r(k, k)), gamma * normA) << "R(" << k << "," << k << ")";
      EXPECT_LE(ref.diag[k - 1], gamma * normA) << "sgeqp3 R(" << k << "," << k << ")";
    }
  }
}

// ---------------------------------------------------------------------
// Least squares through Solve with a stated rank (the QR path), against
// sgels at full rank and sgelsy at lower rank.
//
// Bounds, with gamma = C (m + n) u, C = 4, kappa = sigma_1 / sigma_r of A
// (sgesvd), x a solution column, b its right-hand side, r = b - A x:
// - m >= n, full rank: the perturbation bound of least squares,
//   |x - x_ref| <= gamma (kappa |x_ref| + kappa^2 |r| / |A|_2); and,
//   free of kappa, |A^T r| <= gamma |A|_2 (|A|_2 |x| + 2 |b|), which any
//   exact solution of a problem perturbed by gamma satisfies;
// - m < n, full row rank: the basic solution is not the minimum-norm one,
//   so the fit itself is checked, |A x - b| <= gamma (|A|_2 |x| + |b|),
//   with at most m non-zero entries and a norm not below sgels's
//   minimum-norm solution;
// - rank r < min(m, n): sgelsy finds rank r, and both fits project b onto
//   the same r-dimensional range up to the rounding of A, which tilts it
//   by about u kappa: |A x - A x_ref| <= gamma kappa |b|; at most r
//   non-zero entries.

struct LsCase {
  int m;
  int n;
  unsigned seed;
  int rank;  // 0: random entries of full rank
};

TEST(LapackOracle, LeastSquaresThroughSolveWithARank) {
  const LsCase cases[] = {{1, 1, 51, 0},   {4, 1, 52, 0},   {6, 3, 53, 0},
                          {10, 5, 54, 0},  {25, 10, 55, 0}, {45, 20, 56, 0},
                          {40, 30, 57, 0}, {12, 12, 58, 0}, {32, 32, 59, 0},
                          {1, 3, 60, 0},   {5, 10, 61, 0},  {20, 45, 62, 0},
                          {30, 50, 63, 0}, {8, 8, 64, 3},   {30, 20, 65, 6},
                          {20, 50, 66, 12}, {40, 30, 67, 25}};
  constexpr double kC = 4.0;
  constexpr int kRightHandSides = 2;
  for (const LsCase& c : cases) {
    const int m = c.m;
    const int n = c.n;
    const int rank = c.rank == 0 ? std::min(m, n) : c.rank;
    SCOPED_TRACE(Where(m, n, c.seed) + " rank " + std::to_string(rank));
    const Mat a = c.rank == 0 ? Uniform(m, n, c.seed) : OfRank(m, n, c.rank, c.seed);
    std::mt19937 gen(c.seed + 1000);
    const Mat b = Uniform(m, kRightHandSides, gen);
    const std::vector<float> sigma = SingularValues(a);
    const double norm2 = sigma[0];
    const double kappa = sigma[0] / sigma[rank - 1];
    const double gamma = kC * (m + n) * kU;

    Commands session;
    session.Store("A", a);
    session.Store("B", b);
    session.Run("SOL " + std::to_string(rank) + " A B X");
    const Mat x = session.Stored("X");
    ASSERT_EQ(x.rows, n);
    ASSERT_EQ(x.cols, kRightHandSides);

    Mat ref;
    if (c.rank == 0) {
      ref = LapackLeastSquares(a, b);
    } else {
      int found = 0;
      ref = LapackRankRevealingSolve(a, b, std::sqrt(static_cast<float>(kU)), found);
      EXPECT_EQ(found, rank);
    }
    for (int j = 1; j <= kRightHandSides; ++j) {
      SCOPED_TRACE("column " + std::to_string(j));
      const Vector xj = x.Column(j);
      const Vector refj = ref.Column(j);
      const Vector bj = b.Column(j);
      const Vector residual = Minus(bj, Times(a, xj));
      const long nonZero = std::count_if(xj.begin(), xj.end(), [](double e) { return e != 0.0; });
      EXPECT_LE(nonZero, rank);
      if (c.rank > 0) {
        EXPECT_LE(Norm2(Minus(Times(a, xj), Times(a, refj))), gamma * kappa * Norm2(bj));
      } else if (m >= n) {
        EXPECT_LE(Norm2(Minus(xj, refj)),
                  gamma * (kappa * Norm2(refj) + kappa * kappa * Norm2(residual) / norm2));
        EXPECT_LE(Norm2(Times(Transpose(a), residual)),
                  gamma * norm2 * (norm2 * Norm2(xj) + 2.0 * Norm2(bj)));
      } else {
        EXPECT_LE(Norm2(residual), gamma * (norm2 * Norm2(xj) + Norm2(bj)));
        EXPECT_GE(Norm2(xj), Norm2(refj) * (1.0 - gamma * kappa));
      }
    }
  }
}

// ---------------------------------------------------------------------
// Nullspace with a stated rank on matrices of that rank (and on wide ones
// of full row rank), against the singular vectors of sgesvd.
//
// Bounds, with gamma = C (m + n) u, C = 4, kappa = sigma_1 / sigma_r:
// - A v ~ 0: each v eliminates a column through a least-squares fit on the
//   first r pivot columns, so A v is that fit's residual, at most
//   gamma |A|_F |v| for a backward-stable fit of a column that lies in
//   their span up to rounding;
// - v has no component in the row space: |V_r^T v| <= gamma kappa |v|,
//   V_r the first r right singular vectors (a residual of gamma |A| |v|
//   allows a component of that over sigma_r);
// - p - r vectors, each with a -1 in a row where all the others are 0, so
//   that they are independent and, with the two checks above, span the
//   nullspace.

struct NullCase {
  int m;
  int n;
  int rank;
  unsigned seed;
};

TEST(LapackOracle, NullspaceVectorsAreNullAndSpanTheNullspace) {
  const NullCase cases[] = {{1, 3, 1, 71},   {4, 4, 2, 72},   {10, 50, 10, 73},
                            {30, 20, 7, 74}, {15, 40, 9, 75}, {36, 36, 20, 76}};
  constexpr double kC = 4.0;
  for (const NullCase& c : cases) {
    const int m = c.m;
    const int n = c.n;
    SCOPED_TRACE(Where(m, n, c.seed) + " rank " + std::to_string(c.rank));
    const Mat a = c.rank == std::min(m, n) ? Uniform(m, n, c.seed) : OfRank(m, n, c.rank, c.seed);
    Mat v;
    const std::vector<float> sigma = SingularValues(a, &v);
    const double kappa = sigma[0] / sigma[c.rank - 1];
    const double gamma = kC * (m + n) * kU;

    Commands session;
    session.Store("A", a);
    session.Run("NUL " + std::to_string(c.rank) + " A N");
    const Mat basis = session.Stored("N");
    ASSERT_EQ(basis.rows, n);
    ASSERT_EQ(basis.cols, n - c.rank);

    for (int t = 1; t <= basis.cols; ++t) {
      SCOPED_TRACE("vector " + std::to_string(t));
      const Vector vt = basis.Column(t);
      EXPECT_LE(Norm2(Times(a, vt)), gamma * NormF(a) * Norm2(vt));
      Vector rowSpace(c.rank, 0.0);
      for (int k = 1; k <= c.rank; ++k)
        for (int i = 1; i <= n; ++i) rowSpace[k - 1] += v(i, k) * vt[i - 1];
      EXPECT_LE(Norm2(rowSpace), gamma * kappa * Norm2(vt));

      bool marked = false;
      for (int i = 1; i <= n && !marked; ++i) {
        if (basis(i, t) != -1.0) continue;
        marked = true;
        for (int other = 1; other <= basis.cols; ++other)
          if (other != t && basis(i, other) != 0.0) marked = false;
      }
      EXPECT_TRUE(marked);
    }
  }
}

// ---------------------------------------------------------------------
// Eigenvalues and eigenvectors from EigenCompute against sgeev.
//
// Both sides balance and then work backward-stably on the balanced matrix
// B, so the bounds are taken there, with gamma = C n u, C = 4:
// - the eigenvalues agree as multisets: each of sgeev's eigenvalues is
//   matched with the nearest unmatched one of ours, within
//   gamma |B|_F / s, s its condition (|y^H x| / (|y| |x|) for B), the
//   first-order perturbation bound for an error of gamma |B|_F;
// - every eigenpair (lambda, v) has a small residual in the balanced
//   coordinates w = D^-1 P^T v: |D^-1 P^T (A v - lambda v)| <=
//   gamma |B|_F |w|; a pair's conjugate member holds exactly the
//   conjugate value.

enum class Kind {
  Gaussian,   // random normal entries: real and complex eigenvalues
  Symmetric,  // (G + G^T) / 2: real, perfectly conditioned eigenvalues
  Integers,   // entries -9..9
  Scaled,     // D G D^-1 with D = 2^k, k in -12..12: needs the balancing
  Isolated,   // block triangular, then permuted: rows and columns that
              // the balancing isolates
  Rotations,  // H diag(2 x 2 rotation-scalings, reals) H: mostly complex
};

struct EigenCase {
  int n;
  unsigned seed;
  Kind kind;
};

Mat EigenMatrix(const EigenCase& c) {
  const int n = c.n;
  std::mt19937 gen(c.seed);
  Mat g = Gaussian(n, gen);
  switch (c.kind) {
    case Kind::Gaussian:
      return g;
    case Kind::Symmetric: {
      Mat s(n, n);
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) s(i, j) = 0.5 * (g(i, j) + g(j, i));
      return RoundedToFloat(s);
    }
    case Kind::Integers: {
      std::uniform_int_distribution<int> small(-9, 9);
      for (double& x : g.v) x = small(gen);
      return g;
    }
    case Kind::Scaled: {
      std::uniform_int_distribution<int> power(-12, 12);
      Vector d(n);
      for (double& e : d) e = std::ldexp(1.0, power(gen));
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) g(i, j) = g(i, j) * d[i - 1] / d[j - 1];
      return g;
    }
    case Kind::Isolated: {
      const int q = n / 4;
      for (int j = 1; j <= q; ++j)
        for (int i = j + 1; i <= n; ++i) g(i, j) = 0.0;
      for (int i = n - q + 1; i <= n; ++i)
        for (int j = 1; j < i; ++j) g(i, j) = 0.0;
      std::vector<int> perm(n);
      for (int k = 0; k < n; ++k) perm[k] = k + 1;
      std::shuffle(perm.begin(), perm.end(), gen);
      Mat p(n, n);
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) p(i, j) = g(perm[i - 1], perm[j - 1]);
      return p;
    }
    case Kind::Rotations: {
      Mat d(n, n);
      std::uniform_real_distribution<double> dist(-2.0, 2.0);
      int k = 1;
      for (; k + 1 <= n - 2; k += 2) {
        const double re = dist(gen);
        const double im = 0.1 + std::fabs(dist(gen));
        d(k, k) = re;
        d(k + 1, k + 1) = re;
        d(k, k + 1) = im;
        d(k + 1, k) = -im;
      }
      for (; k <= n; ++k) d(k, k) = dist(gen);
      const Mat h = Reflector(n, gen);
      return RoundedToFloat(Multiply(Multiply(h, d), h));
    }
  }
  return g;
}

struct OurEigen {
  std::vector<Complex> lambda;
  std::vector<std::vector<Complex>> vectors;  // one per eigenvalue
  Vector wr;
  Vector wi;
};

OurEigen RunEigenCompute(const Mat& a) {
  const int n = a.rows;
  TypedSession session;
  Session& s = session.s;
  const int b = kPoolSize - n * n + 1;
  Load(s.workspace.pool, b, a);
  OurEigen result;
  EXPECT_TRUE(EigenCompute(s, b, n)) << session.Output();
  const EigenWorkAreas w = EigenAreasBelow(b, n);
  const Mat z = Read(s.workspace.pool, w.z, n, n);
  result.wr = Read(s.workspace.pool, w.wr, n, 1).v;
  result.wi = Read(s.workspace.pool, w.wi, n, 1).v;
  for (int k = 1; k <= n; ++k) {
    const double im = result.wi[k - 1];
    std::vector<Complex> v(n);
    const int k0 = im >= 0.0 ? k : k - 1;  // the columns of the pair
    for (int i = 1; i <= n; ++i) {
      if (im == 0.0) {
        v[i - 1] = z(i, k);
      } else {
        const Complex e(z(i, k0), z(i, k0 + 1));
        v[i - 1] = im > 0.0 ? e : std::conj(e);
      }
    }
    result.lambda.emplace_back(result.wr[k - 1], im);
    result.vectors.push_back(v);
  }
  return result;
}

double Norm2(const std::vector<Complex>& v) {
  double sum = 0.0;
  for (const Complex& e : v) sum += std::norm(e);
  return std::sqrt(sum);
}

TEST(LapackOracle, EigenvaluesAndEigenvectorsAgainstSgeev) {
  const EigenCase cases[] = {
      {1, 81, Kind::Gaussian},   {2, 82, Kind::Gaussian},   {3, 83, Kind::Gaussian},
      {5, 84, Kind::Gaussian},   {8, 85, Kind::Gaussian},   {13, 86, Kind::Gaussian},
      {20, 87, Kind::Gaussian},  {29, 88, Kind::Gaussian},  {36, 89, Kind::Gaussian},
      {4, 90, Kind::Symmetric},  {17, 91, Kind::Symmetric}, {36, 92, Kind::Symmetric},
      {6, 93, Kind::Integers},   {25, 94, Kind::Integers},  {7, 95, Kind::Scaled},
      {24, 96, Kind::Scaled},    {36, 97, Kind::Scaled},    {9, 98, Kind::Isolated},
      {30, 99, Kind::Isolated},  {10, 100, Kind::Rotations}, {36, 101, Kind::Rotations}};
  constexpr double kC = 4.0;
  for (const EigenCase& c : cases) {
    const int n = c.n;
    SCOPED_TRACE(Where(n, n, c.seed) + " kind " + std::to_string(static_cast<int>(c.kind)));
    const Mat a = EigenMatrix(c);
    const ReferenceEigen ref = LapackEigen(a);
    const OurEigen ours = RunEigenCompute(a);
    const double gamma = kC * n * kU;
    const double normB = NormF(ref.balanced);

    // Pairs are stored as conjugates, the positive imaginary part first.
    for (int k = 1; k <= n; ++k) {
      if (ours.wi[k - 1] <= 0.0) continue;
      ASSERT_LT(k, n);
      EXPECT_EQ(ours.wr[k], ours.wr[k - 1]);
      EXPECT_EQ(ours.wi[k], -ours.wi[k - 1]);
      ++k;
    }

    // The same multiset of eigenvalues, best conditioned matched first.
    std::vector<int> byCondition(n);
    for (int k = 0; k < n; ++k) byCondition[k] = k;
    std::sort(byCondition.begin(), byCondition.end(),
              [&](int x, int y) { return ref.s[x] > ref.s[y]; });
    std::vector<bool> taken(n, false);
    for (int k : byCondition) {
      int best = -1;
      for (int j = 0; j < n; ++j) {
        if (taken[j]) continue;
        if (best < 0 || std::abs(ours.lambda[j] - ref.lambda[k]) <
                            std::abs(ours.lambda[best] - ref.lambda[k]))
          best = j;
      }
      taken[best] = true;
      EXPECT_LE(std::abs(ours.lambda[best] - ref.lambda[k]), gamma * normB / ref.s[k])
          << "sgeev " << ref.lambda[k] << " ours " << ours.lambda[best] << " s " << ref.s[k];
    }

    // Every eigenvector.
    for (int k = 1; k <= n; ++k) {
      const std::vector<Complex>& v = ours.vectors[k - 1];
      const Complex lambda = ours.lambda[k - 1];
      std::vector<Complex> r(n, 0.0);
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) r[i - 1] += a(i, j) * v[j - 1];
      for (int i = 1; i <= n; ++i) r[i - 1] -= lambda * v[i - 1];
      EXPECT_LE(Norm2(ref.ToBalanced(r)), gamma * normB * Norm2(ref.ToBalanced(v)))
          << "eigenvector " << k << " of " << lambda;
    }
  }
}

}  // namespace
}  // namespace quelmar
