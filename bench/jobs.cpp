// The job table: names, the room each command needs in the pool, the
// orders measured and the random inputs.
#include "jobs.hpp"
#include "workspace/session_store.hpp"

#include <algorithm>

namespace quelmar::bench {

namespace {

constexpr int kPool = 4096;
constexpr int kPivotLimit = 50;

// A small, fast, well-mixed generator, so that the inputs are the same on
// every machine and every run.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [-1, 1).
  double Uniform() {
    return static_cast<double>(Next() >> 11) * (2.0 / 9007199254740992.0) -
           1.0;
  }

 private:
  std::uint64_t state_;
};

}  // namespace

const char* JobName(Job job) {
  switch (job) {
    case Job::Invert: return "Invert";
    case Job::SolveLU: return "Solve/LU";
    case Job::SolveQR: return "Solve/QR";
    case Job::Reduce: return "Reduce";
    case Job::Nullspace: return "Nullspace";
    case Job::Orthonormalize: return "Orthonormalize";
    case Job::Diagonalize: return "Diagonalize";
    case Job::Dominant: return "Dominant";
    case Job::Multiply: return "Multiply";
    case Job::Exponentiate: return "Exponentiate";
  }
  return "?";
}

// stored + copies + what CreateMatrix (result and extra) or EnsureRoom asks
// for, each as the command computes it; one right-hand side for Solve.
bool FitsInPool(Job job, int n) {
  if (n < 1 || n > kPivotLimit) return false;
  const int nn = n * n;
  int need = 0;
  switch (job) {
    case Job::Invert: need = 2 * nn + n; break;
    case Job::SolveLU: need = 2 * (nn + n) + n; break;
    case Job::SolveQR: need = 2 * (nn + n) + n + 3 * n; break;
    case Job::Reduce: need = 2 * nn + 2 * n; break;
    case Job::Nullspace:
      need = 2 * nn + n * (n - NullspaceRank(n)) + 4 * n;
      break;
    case Job::Orthonormalize: need = 3 * nn + 3 * n; break;
    case Job::Diagonalize: need = 2 * nn + n * (n + 2) + 3 * n; break;
    case Job::Dominant: need = 3 * nn + 3 * n; break;
    case Job::Multiply: need = 4 * nn; break;  // A times itself: two copies
    case Job::Exponentiate: need = 3 * nn; break;
  }
  return need <= kPool;
}

int LargestOrder(Job job) {
  int n = kPivotLimit;
  while (n > 1 && !FitsInPool(job, n)) --n;
  return n;
}

std::vector<int> BenchOrders(Job job) {
  std::vector<int> orders;
  for (int n : {4, 8, 12, 16, 24, 32, 45}) {
    if (FitsInPool(job, n)) orders.push_back(n);
  }
  const int largest = LargestOrder(job);
  if (std::find(orders.begin(), orders.end(), largest) == orders.end()) {
    orders.push_back(largest);
  }
  return orders;
}

Problem MakeProblem(Job job, int n, std::uint64_t seed) {
  SplitMix64 random(seed * 1000003u + static_cast<std::uint64_t>(n) * 31u +
                    static_cast<std::uint64_t>(job));
  Problem p;
  p.job = job;
  p.n = n;
  p.rank = job == Job::Nullspace ? NullspaceRank(n) : n;
  p.a.assign(static_cast<std::size_t>(n) * n, 0.0f);
  p.b.assign(static_cast<std::size_t>(n), 0.0f);
  if (job == Job::Nullspace) {
    // A = U * V with U n x r and V r x n: rank r up to rounding.
    const int r = p.rank;
    std::vector<double> u(static_cast<std::size_t>(n) * r);
    std::vector<double> v(static_cast<std::size_t>(r) * n);
    for (double& x : u) x = random.Uniform();
    for (double& x : v) x = random.Uniform();
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int l = 0; l < r; ++l) sum += u[i + l * n] * v[l + j * r];
        p.a[i + j * n] = static_cast<float>(sum);
      }
    }
  } else if (seed % 4 == 3) {
    // Small integers: exact zeros, ties and cancellations, so the
    // identity check also goes through the routines' rarer branches.
    for (float& x : p.a) x = static_cast<float>(random.Next() % 5) - 2.0f;
  } else {
    for (float& x : p.a) x = static_cast<float>(random.Uniform());
  }
  for (float& x : p.b) x = static_cast<float>(random.Uniform());
  return p;
}

}  // namespace quelmar::bench
