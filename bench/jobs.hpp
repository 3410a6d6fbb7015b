// The benchmarked jobs: the numerical work of ten commands, once as the
// program does it (on the session's pool, laid out as the command lays it
// out) and once by reference LAPACK and BLAS doing the same mathematical
// job in single precision.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace quelmar::bench {

struct Routines;

enum class Job {
  Invert,
  SolveLU,
  SolveQR,
  Reduce,
  Nullspace,
  Orthonormalize,
  Diagonalize,
  Dominant,
  Multiply,
  Exponentiate,
};

constexpr Job kAllJobs[] = {
    Job::Invert,         Job::SolveLU,     Job::SolveQR,  Job::Reduce,
    Job::Nullspace,      Job::Orthonormalize, Job::Diagonalize,
    Job::Dominant,       Job::Multiply,    Job::Exponentiate};

const char* JobName(Job job);

// True when the command, run on an otherwise empty workspace that holds
// only its stored arguments, finds room in the pool for its argument
// copies, its result and its scratch vectors at order n.
bool FitsInPool(Job job, int n);

// The largest order that fits (at most 50, the pivot-vector limit).
int LargestOrder(Job job);

// The orders measured: 4, 8, 12, 16, 24, 32 and 45 where they fit, and
// the largest.
std::vector<int> BenchOrders(Job job);

// The stated rank of the Nullspace job (its matrix has that rank); the
// other QR jobs use full rank.
constexpr int NullspaceRank(int n) { return n / 2; }

// The power of the Exponentiate job: binary 1101, three squarings and two
// multiplications by A.
constexpr int kExponent = 13;

// One input: A is n x n (column major); b is the right-hand side of Solve.
struct Problem {
  Job job;
  int n = 0;
  int rank = 0;
  std::vector<float> a;
  std::vector<float> b;
};

Problem MakeProblem(Job job, int n, std::uint64_t seed);

// The program's side. Run() does the job once; Output() is every value
// the job produced, as raw bits, for the before/after identity check.
class OursJob {
 public:
  explicit OursJob(const Problem& problem);
  ~OursJob();
  OursJob(const OursJob&) = delete;
  OursJob& operator=(const OursJob&) = delete;

  void Run();
  std::vector<std::uint32_t> Output() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// LAPACK and BLAS, from the library the routines table names (reference
// builds or OpenBLAS). Workspaces are sized once, outside Run().
class LapackJob {
 public:
  LapackJob(const Problem& problem, const Routines& routines);
  ~LapackJob();
  LapackJob(const LapackJob&) = delete;
  LapackJob& operator=(const LapackJob&) = delete;

  void Run();
  // The main result (inverse, solution, R, basis, Q, eigenvalues, product)
  // column major, for a rough agreement check with our side.
  std::vector<float> Output() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quelmar::bench
