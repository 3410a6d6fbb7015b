// The program's side of every job. The stored arguments are made once; each
// run copies them to the top of the free pool as the interpreter does for
// a command, and then does what the command does on those copies, with its
// scratch vectors where the command puts them. Where a command has an
// entry that does its work without printing a result (Orthonormalize,
// Multiply, Exponentiate) or prints only a few lines (Dominant), that
// entry is called, with the console going nowhere; Nullspace calls the
// command's computation without its output; the others call the numerical
// routines in the command's order and leave out the printing.
#include <cstring>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "base/bit_cast.hpp"
#include "base/modules.hpp"
#include "base/session.hpp"
#include "eigen/eigen_commands.hpp"
#include "jobs.hpp"
#include "linalg/blas.hpp"
#include "linalg/computing_commands.hpp"
#include "linalg/linpack.hpp"
#include "storage/file_layer.hpp"
#include "workspace/session_store.hpp"
#include "workspace/workspace.hpp"

namespace quelmar::bench {

namespace {

constexpr std::uint8_t kMultiplyCode = 24;
constexpr std::uint8_t kExponentiateCode = 27;
constexpr std::uint8_t kDominantCode = 12;

// A stream buffer that takes everything and keeps nothing.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void SetMatrixArgument(ArgumentRecord& r, MatrixHeader* h) {
  r = ArgumentRecord{};
  r.kind = RecordKind::Matrix;
  r.header = h;
  r.firstRow = 1;
  r.lastRow = h->rows;
  r.firstCol = 1;
  r.lastCol = h->cols;
  r.rowCount = h->rows;
  r.colCount = h->cols;
}

void SetNewName(ArgumentRecord& r, const char* name) {
  r = ArgumentRecord{};
  r.kind = RecordKind::NewName;
  r.newName = MatrixName(name);
}

void SetInteger(ArgumentRecord& r, int value) {
  r = ArgumentRecord{};
  r.kind = RecordKind::Integer;
  r.integer = static_cast<Int16>(value);
}

std::uint32_t Bits(Real x) { return quelmar::BitCast<std::uint32_t>(x); }

}  // namespace

struct OursJob::State {
  explicit State(const Problem& p)
      : problem(p), s(in, out, MakeRealFileSystem()) {}

  Problem problem;
  NullBuffer sink;
  std::ostream out{&sink};
  std::istringstream in;
  Session s;

  MatrixHeader* a = nullptr;
  MatrixHeader* b = nullptr;
  int storedEnd = 0;       // firstFree with only the stored arguments
  int resultStart = 0;     // where the routine-level jobs put the result
  int resultCount = 0;
  bool commandResult = false;  // the result is a matrix the command made

  PivotVector pivots;
  Real rcond = 0.0f;
  Determinant det{};
  int eigenB = 0;  // the copy the eigen computation worked below

  EntryPool& pool() { return s.workspace.pool; }

  // Takes the previous run's result away so the workspace is as before.
  void Reset() {
    Workspace& ws = s.workspace;
    if (commandResult && ws.newest != a && ws.newest != b) {
      DeleteMatrix(ws, ws.newest);
    }
    commandResult = false;
    ws.firstFree = static_cast<Int16>(storedEnd);
    ws.lastFree = kPoolSize;
  }

  void CopyOut(int from, int count) {
    for (int k = 0; k < count; ++k) pool()[resultStart + k] = pool()[from + k];
    resultCount = count;
  }

  void Run();
};

OursJob::OursJob(const Problem& problem)
    : state_(std::make_unique<State>(problem)) {
  State& st = *state_;
  const int n = problem.n;
  st.s.settings.echoOn = false;
  st.s.settings.warnOn = false;
  st.a = CreateNamedMatrix(st.s, n, n, 0, MatrixName("A"));
  for (int k = 0; k < n * n; ++k) st.pool()[st.a->start + k] = problem.a[k];
  if (problem.job == Job::SolveLU || problem.job == Job::SolveQR) {
    st.b = CreateNamedMatrix(st.s, n, 1, 0, MatrixName("B"));
    for (int k = 0; k < n; ++k) st.pool()[st.b->start + k] = problem.b[k];
  }
  st.storedEnd = st.s.workspace.firstFree;
  st.resultStart = st.storedEnd;
}

OursJob::~OursJob() = default;

void OursJob::Run() { state_->Run(); }

void OursJob::State::Run() {
  Reset();
  Session& ss = s;
  EntryPool& p = pool();
  const int n = problem.n;
  ArgumentRecord& r1 = ss.command.argument[1];
  ArgumentRecord& r2 = ss.command.argument[2];
  ArgumentRecord& r3 = ss.command.argument[3];

  switch (problem.job) {
    case Job::Invert: {
      SetMatrixArgument(r1, a);
      CopyArgumentBlock(ss, r1);
      const int z = r1.blockStart - n;
      SGECO(p, r1.blockStart, n, pivots, rcond, z);
      if (!computing::RefusedAsSingular(rcond)) {
        SGEDI_INV(p, r1.blockStart, n, pivots, z);
      }
      CopyOut(r1.blockStart, n * n);
      break;
    }
    case Job::SolveLU: {
      SetMatrixArgument(r1, a);
      SetMatrixArgument(r2, b);
      CopyArgumentBlock(ss, r1);
      CopyArgumentBlock(ss, r2);
      const int z = r2.blockStart - n;
      SGECO(p, r1.blockStart, n, pivots, rcond, z);
      if (!computing::RefusedAsSingular(rcond)) {
        SGESL(p, r1.blockStart, n, pivots, r2.blockStart);
      }
      CopyOut(r2.blockStart, n);
      break;
    }
    case Job::SolveQR: {
      // Solve with the rank stated: the QR path, also for a square A.
      SetMatrixArgument(r1, a);
      SetMatrixArgument(r2, b);
      CopyArgumentBlock(ss, r1);
      CopyArgumentBlock(ss, r2);
      const int rank = problem.rank;
      const int qraux = r2.blockStart - n;
      const int work = qraux - n;
      const int qty = work - n;
      SQRDC(p, r1.blockStart, n, n, qraux, pivots, work, true);
      SQRSL(p, r1.blockStart, n, rank, qraux, r2.blockStart, 0, qty, work, qty,
            true);
      for (int c = 0; c < n; ++c) p[resultStart + c] = 0.0f;
      for (int i = 1; i <= rank; ++i) {
        p[resultStart + pivots[i] - 1] = p[work + i - 1];
      }
      resultCount = n;
      break;
    }
    case Job::Reduce: {
      SetMatrixArgument(r1, a);
      CopyArgumentBlock(ss, r1);
      const int qraux = r1.blockStart - n;
      const int work = qraux - n;
      SGECO(p, r1.blockStart, n, pivots, rcond, qraux);
      SGEDI_DET(p, r1.blockStart, n, pivots, det);
      for (int k = 0; k < n * n; ++k) p[r1.blockStart + k] = p[a->start + k];
      SQRDC(p, r1.blockStart, n, n, qraux, pivots, work, true);
      CopyOut(r1.blockStart, n * n);
      break;
    }
    case Job::Nullspace: {
      // The command's work without its checks and its output.
      const int rank = problem.rank;
      SetInteger(r1, rank);
      SetMatrixArgument(r2, a);
      SetNewName(r3, "N");
      CopyArgumentBlock(ss, r2);
      MatrixHeader* result = CreateMatrix(ss, n, n - rank, 4 * n, 3);
      computing::NullspaceBasis(ss, r2, rank, *result, pivots);
      commandResult = true;
      break;
    }
    case Job::Orthonormalize: {
      SetMatrixArgument(r1, a);
      SetNewName(r2, "Q");
      CopyArgumentBlock(ss, r1);
      computing::Orthonormalize(ss);
      commandResult = true;
      break;
    }
    case Job::Diagonalize: {
      SetMatrixArgument(r1, a);
      CopyArgumentBlock(ss, r1);
      eigenB = r1.blockStart;
      if (EigenCompute(ss, r1.blockStart, n)) {
        const EigenWorkAreas w = EigenAreasBelow(r1.blockStart, n);
        CopyOut(w.z, n * n);
        for (int k = 0; k < n; ++k) {
          p[resultStart + n * n + k] = p[w.wr + k];
          p[resultStart + n * n + n + k] = p[w.wi + k];
        }
        resultCount = n * (n + 2);
      } else {
        resultCount = 0;
      }
      break;
    }
    case Job::Dominant: {
      SetMatrixArgument(r1, a);
      CopyArgumentBlock(ss, r1);
      eigenB = r1.blockStart;
      ss.command.code = kDominantCode;
      EXEC00(ss);
      break;
    }
    case Job::Multiply: {
      SetMatrixArgument(r1, a);
      SetMatrixArgument(r2, a);
      SetNewName(r3, "P");
      CopyArgumentBlock(ss, r1);
      CopyArgumentBlock(ss, r2);
      ss.command.code = kMultiplyCode;
      EXEC10(ss);
      commandResult = true;
      break;
    }
    case Job::Exponentiate: {
      SetMatrixArgument(r1, a);
      SetInteger(r2, kExponent);
      SetNewName(r3, "P");
      CopyArgumentBlock(ss, r1);
      ss.command.code = kExponentiateCode;
      EXEC10(ss);
      commandResult = true;
      break;
    }
  }
}

std::vector<std::uint32_t> OursJob::Output() const {
  const State& st = *state_;
  const EntryPool& p = st.s.workspace.pool;
  const int n = st.problem.n;
  std::vector<std::uint32_t> out;
  auto add = [&out, &p](int from, int count) {
    for (int k = 0; k < count; ++k) out.push_back(Bits(p[from + k]));
  };
  if (st.commandResult) {
    const MatrixHeader* h = st.s.workspace.newest;
    if (h != nullptr && h != st.a && h != st.b) add(h->start, h->count);
  } else if (st.problem.job == Job::Dominant) {
    // What Dominant computed and showed: the eigenvalues and the matrix of
    // eigenvectors, the displayed column rescaled.
    const EigenWorkAreas w = EigenAreasBelow(st.eigenB, n);
    add(w.z, n * n);
    add(w.wr, n);
    add(w.wi, n);
  } else {
    add(st.resultStart, st.resultCount);
  }
  switch (st.problem.job) {
    case Job::Invert:
    case Job::SolveLU:
    case Job::Reduce:
      out.push_back(Bits(st.rcond));
      for (int k = 1; k <= n; ++k) out.push_back(static_cast<std::uint32_t>(st.pivots[k]));
      if (st.problem.job == Job::Reduce) {
        out.push_back(Bits(st.det[0]));
        out.push_back(Bits(st.det[1]));
      }
      break;
    case Job::SolveQR:
    case Job::Nullspace:
      for (int k = 1; k <= n; ++k) out.push_back(static_cast<std::uint32_t>(st.pivots[k]));
      break;
    default: break;
  }
  return out;
}

}  // namespace quelmar::bench
