// quelmar_bench: every job at every measured order, ours, reference
// LAPACK/BLAS and OpenBLAS (one thread) side by side in one run, then a
// table of the times and the ratios ours/LAPACK and ours/OpenBLAS.
//
//   quelmar_bench [Google Benchmark flags]   the table
//   quelmar_bench --digest                   one hash per job and order of
//                                            everything our side computed
//                                            on many random inputs; two
//                                            builds whose digests agree
//                                            compute bit-identical results
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/bit_cast.hpp"
#include "digest.hpp"
#include "jobs.hpp"
#include "lapack.hpp"

namespace quelmar::bench {
namespace {

std::string Key(Job job, const char* side, int n) {
  return std::string(JobName(job)) + "/" + side + "/" + std::to_string(n);
}

// Keeps the time per iteration of every run (the median when repeated)
// while the console reporter prints each run, without colours, on the
// standard error: the standard output is the table's alone.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  CollectingReporter() : ConsoleReporter(OO_Tabular) {
    SetOutputStream(&std::cerr);
  }

  std::map<std::string, double> microseconds;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.function_name;
      const double us = run.GetAdjustedRealTime();  // in the run's unit
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") microseconds[name] = us;
      } else if (microseconds.find(name) == microseconds.end() ||
                 run.repetitions <= 1) {
        microseconds[name] = us;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

double Largest(const std::vector<float>& v) {
  double m = 0.0;
  for (float x : v) m = std::max(m, std::fabs(static_cast<double>(x)));
  return m;
}

// How far our result is from LAPACK's, relative to the largest entry of
// LAPACK's: a check that both sides did the same mathematical job. Signs
// of R and Q rows/columns are conventions, so those compare magnitudes;
// eigenvalues are compared as sorted pairs; a nullspace basis is checked
// by how nearly A annihilates each vector of either side.
double Disagreement(const Problem& problem, const Routines& routines) {
  OursJob ours(problem);
  LapackJob lapack(problem, routines);
  ours.Run();
  lapack.Run();
  const int n = problem.n;
  std::vector<float> mine;
  for (std::uint32_t bits : ours.Output()) mine.push_back(quelmar::BitCast<float>(bits));
  std::vector<float> theirs = lapack.Output();
  std::size_t count = 0;
  bool magnitudes = false;
  switch (problem.job) {
    case Job::Invert:
    case Job::Multiply:
    case Job::Exponentiate:
      count = static_cast<std::size_t>(n) * n;
      break;
    case Job::SolveLU:
    case Job::SolveQR: count = n; break;
    case Job::Nullspace: {
      // Past the first r pivots the order is decided by rounding noise, so
      // the two bases need not be the same: each must be annihilated by A.
      const double scale = Largest(problem.a);
      double worst = 0.0;
      for (const std::vector<float>* basis : {&mine, &theirs}) {
        for (int t = 0; t < n - problem.rank; ++t) {
          const float* v = basis->data() + static_cast<std::size_t>(t) * n;
          for (int i = 0; i < n; ++i) {
            double sum = 0.0;
            for (int c = 0; c < n; ++c) sum += static_cast<double>(problem.a[i + c * n]) * v[c];
            worst = std::max(worst, std::fabs(sum) / (scale * Largest(std::vector<float>(v, v + n))));
          }
        }
      }
      return worst;
    }
    case Job::Orthonormalize:
      count = static_cast<std::size_t>(n) * n;
      magnitudes = true;
      break;
    case Job::Reduce:
      // The upper triangle of R.
      for (int j = 0; j < n; ++j) {
        for (int i = j + 1; i < n; ++i) {
          mine[i + j * n] = 0.0f;
          theirs[i + j * n] = 0.0f;
        }
      }
      count = static_cast<std::size_t>(n) * n;
      magnitudes = true;
      break;
    case Job::Diagonalize:
    case Job::Dominant: {
      const std::size_t offset = static_cast<std::size_t>(n) * n;
      std::vector<std::pair<float, float>> a, b;
      for (int k = 0; k < n; ++k) {
        a.emplace_back(mine[offset + k], mine[offset + n + k]);
        b.emplace_back(theirs[k], theirs[n + k]);
      }
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      mine.clear();
      theirs.clear();
      for (int k = 0; k < n; ++k) {
        mine.push_back(a[k].first);
        mine.push_back(a[k].second);
        theirs.push_back(b[k].first);
        theirs.push_back(b[k].second);
      }
      count = 2 * static_cast<std::size_t>(n);
      break;
    }
  }
  mine.resize(count);
  theirs.resize(count);
  if (magnitudes) {
    for (float& x : mine) x = std::fabs(x);
    for (float& x : theirs) x = std::fabs(x);
  }
  double worst = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    worst = std::max(worst, std::fabs(static_cast<double>(mine[k]) - theirs[k]));
  }
  const double scale = Largest(theirs);
  return scale > 0.0 ? worst / scale : worst;
}

// A file name for the table's head lines, and the sign that the routines
// of one library all came from one file.
std::string Files(const Routines& r) {
  const std::string lapack =
      LoadedFrom(reinterpret_cast<const void*>(r.sgetrf));
  const std::string blas = LoadedFrom(reinterpret_cast<const void*>(r.sgemm));
  const std::string eigen = LoadedFrom(reinterpret_cast<const void*>(r.sgeev));
  std::string text = "LAPACK " + lapack + ", BLAS " + blas;
  if (eigen != lapack) text += " (but sgeev from " + eigen + ")";
  return text;
}

void Register(Job job, const char* side, const Problem& problem,
              const Routines* routines) {
  const std::string key = Key(job, side, problem.n);
  if (routines == nullptr) {
    benchmark::RegisterBenchmark(key.c_str(), [problem](
                                                  benchmark::State& state) {
      OursJob ours(problem);
      for (auto _ : state) {
        ours.Run();
        benchmark::ClobberMemory();
      }
    })->Unit(benchmark::kMicrosecond);
  } else {
    benchmark::RegisterBenchmark(key.c_str(), [problem, routines](
                                                  benchmark::State& state) {
      LapackJob lapack(problem, *routines);
      for (auto _ : state) {
        lapack.Run();
        benchmark::ClobberMemory();
      }
    })->Unit(benchmark::kMicrosecond);
  }
}

int Table(int argc, char** argv) {
  const Routines& reference = Reference();
  std::string problem_text;
  const Routines* openblas = OpenBlas(&problem_text);
  std::printf("Reference: %s\n", Files(reference).c_str());
  if (openblas != nullptr) {
    std::printf("OpenBLAS:  %s\n           %s\n", Files(*openblas).c_str(),
                OpenBlasConfig().c_str());
  } else {
    std::printf("OpenBLAS:  not measured (%s)\n", problem_text.c_str());
  }
  struct Row {
    Job job;
    int n;
    double reference_difference;
    double openblas_difference;
  };
  std::vector<Row> rows;
  for (Job job : kAllJobs) {
    for (int n : BenchOrders(job)) {
      const Problem problem = MakeProblem(job, n, 1);
      rows.push_back(
          {job, n, Disagreement(problem, reference),
           openblas != nullptr ? Disagreement(problem, *openblas) : 0.0});
      Register(job, "ours", problem, nullptr);
      Register(job, "lapack", problem, &reference);
      if (openblas != nullptr) Register(job, "openblas", problem, openblas);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf(
      "\n| Job | n | ours (us) | LAPACK (us) | OpenBLAS (us) "
      "| ours/LAPACK | ours/OpenBLAS | max rel. diff LAPACK "
      "| max rel. diff OpenBLAS |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  int compared = 0, above = 0, compared_openblas = 0, above_openblas = 0;
  for (const Row& row : rows) {
    const auto& times = reporter.microseconds;
    const auto ours = times.find(Key(row.job, "ours", row.n));
    const auto lapack = times.find(Key(row.job, "lapack", row.n));
    const auto fast = times.find(Key(row.job, "openblas", row.n));
    if (ours == times.end() || lapack == times.end()) continue;  // filtered out
    const double ratio = ours->second / lapack->second;
    ++compared;
    if (ratio > 1.0) ++above;
    std::printf("| %s | %d | %.2f | %.2f | ", JobName(row.job), row.n,
                ours->second, lapack->second);
    if (fast != times.end()) {
      const double ratio_openblas = ours->second / fast->second;
      ++compared_openblas;
      if (ratio_openblas > 1.0) ++above_openblas;
      std::printf("%.2f | %.2f | %.2f | %.1e | %.1e |\n", fast->second, ratio,
                  ratio_openblas, row.reference_difference,
                  row.openblas_difference);
    } else {
      std::printf("- | %.2f | - | %.1e | - |\n", ratio,
                  row.reference_difference);
    }
  }
  std::printf("\n%d of %d ratios ours/LAPACK at most 1.0", compared - above,
              compared);
  if (compared_openblas > 0) {
    std::printf("; %d of %d ratios ours/OpenBLAS at most 1.0",
                compared_openblas - above_openblas, compared_openblas);
  }
  std::printf("\n");
  return 0;
}

}  // namespace
}  // namespace quelmar::bench

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--digest") == 0) {
    return quelmar::bench::Digest();
  }
  return quelmar::bench::Table(argc, argv);
}
