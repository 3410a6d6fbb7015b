#!/usr/bin/env python3
"""The whole-process benchmarks: the same job for the program (a command
script piped into it), for GNU Octave and for Python with NumPy, each run
as a whole process from start to exit, the three run in turn (ours,
Octave, NumPy, ours, ...) so that other work on the machine falls on all
of them alike.

Four jobs of about 20,000 command lines each, all three programs in
single precision, writing what they show to a file:

  mixed: blocks of nine. Each retrieves a matrix A of order 4 to 12 and a
         right-hand side B from their files, inverts A, solves A x = B,
         multiplies A by its inverse, diagonalises A, displays the solution
         and deletes everything again.
  eigen: one 24 x 24 matrix A and a right-hand side B retrieved once, then
         blocks of six: invert A, multiply A by its inverse, solve A x = B,
         diagonalise A, display a 2 x 2 part of the product, delete the
         results. The eigenvalue work takes most of the time.
  eigen-heavy: the same blocks on a 24 x 24 matrix of integers -9..9 with
         10 added on the diagonal and an integer right-hand side, 3,333 of
         them, ending with QUIT; Octave and NumPy print only the 2 x 2
         corner of the product, as printing changes their time several-fold.
  diagonalize: that integer matrix diagonalised and its result deleted,
         block after block; the others print what ours shows.

Octave and NumPy run with OpenBLAS's own choice of kernels (the
environment's OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE removed) and the
kernels and thread count it chose are printed; they also run with
OPENBLAS_NUM_THREADS=1, the figure to compare with, and the start-up
of each (Octave on an empty script, Python importing NumPy) is timed
alone, to show how much of their time is start-up and threads.

Usage: whole_process.py FOLDER QUELMAR [LINES] [ROUNDS]
  writes the matrix files and the scripts into FOLDER/mixed,
  FOLDER/eigen, FOLDER/eigen-heavy and FOLDER/diagonalize, runs them there, and prints Markdown tables of the times
  (median of ROUNDS runs, 5 unless told), the CPU times, the ratios and the
  bytes printed; then the empty session and the peak resident memory.
"""
import os
import random
import statistics
import subprocess
import sys
import time

MIXED_ORDERS = [4, 6, 8, 10, 12]
MIXED_MATRICES = 10  # files M1..M10 with B1..B10, orders cycling through
EIGEN_ORDER = 24
HEAVY_BLOCKS = 3333
OPENBLAS = "/usr/lib/x86_64-linux-gnu/openblas-pthread/libopenblas.so.0"

OCTAVE_READER = [
    "1;",
    "function M = rd(name)",
    "  fid = fopen(name, 'r'); d = fscanf(fid, '%f'); fclose(fid);",
    "  M = single(reshape(d(3:2 + d(1) * d(2)), d(2), d(1)).');",
    "end",
]
PYTHON_READER = [
    "import numpy as np",
    "def rd(name):",
    "    with open(name) as f:",
    "        d = f.read().split()",
    "    r, c = int(d[0]), int(d[1])",
    "    return np.array(d[2:2 + r * c], dtype=np.float32).reshape(r, c)",
]


def write_matrix(path, rows, cols, values):
    # The layout Save writes: the counts, then one line per row of real
    # items, each followed by a blank.
    with open(path, "w") as f:
        f.write("%14d %14d\n" % (rows, cols))
        for i in range(rows):
            f.write("".join("%16.9E " % values[i][j] for j in range(cols)) + "\n")


def write_pair(folder, rng, k, n):
    # Entries with seven significant digits, so that every reader gets the
    # same single-precision values; a strong diagonal keeps A far from
    # singular.
    a = [[float("%.6E" % (rng.uniform(-1, 1) + (n if i == j else 0)))
          for j in range(n)] for i in range(n)]
    b = [[float("%.6E" % rng.uniform(-1, 1))] for _ in range(n)]
    write_matrix(os.path.join(folder, "M%d.MAT" % k), n, n, a)
    write_matrix(os.path.join(folder, "B%d.MAT" % k), n, 1, b)


def write_scripts(folder, ours, octave, python):
    for name, text in (("quelmar.in", ours), ("job.m", octave), ("job.py", python)):
        with open(os.path.join(folder, name), "w") as f:
            f.write("\n".join(text) + "\n")


def write_mixed(folder, lines):
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261222)
    for k in range(1, MIXED_MATRICES + 1):
        write_pair(folder, rng, k, MIXED_ORDERS[(k - 1) % len(MIXED_ORDERS)])
    blocks = max(1, (lines - 2) // 9)
    ours = ["NOECHO", "NOWARN"]
    octave = list(OCTAVE_READER)
    python = list(PYTHON_READER)
    for block in range(blocks):
        k = block % MIXED_MATRICES + 1
        ours += [
            "RET 'M%d' A" % k,
            "RET 'B%d' B" % k,
            "INV A AI",
            "SOL A B X",
            "MUL A AI P",
            "DIA A E",
            "DIS X",
            "DEL AI P X E",
            "DEL A B",
        ]
        octave += [
            "A = rd('M%d.MAT');" % k,
            "B = rd('B%d.MAT');" % k,
            "AI = inv(A);",
            "X = A \\ B;",
            "P = A * AI;",
            "[V, D] = eig(A); disp(diag(D)); disp(V)",
            "disp(X)",
            "clear AI P X V D",
            "clear A B",
        ]
        python += [
            "A = rd('M%d.MAT')" % k,
            "B = rd('B%d.MAT')" % k,
            "AI = np.linalg.inv(A)",
            "X = np.linalg.solve(A, B)",
            "P = A @ AI",
            "E = np.linalg.eig(A); print(E[0]); print(E[1])",
            "print(X)",
            "del AI, P, X, E",
            "del A, B",
        ]
    write_scripts(folder, ours, octave, python)
    return len(ours), blocks


def write_eigen(folder, lines):
    os.makedirs(folder, exist_ok=True)
    write_pair(folder, random.Random(20261226), 1, EIGEN_ORDER)
    blocks = max(1, (lines - 4) // 6)
    ours = ["NOECHO", "NOWARN", "RET 'M1' A", "RET 'B1' B"]
    octave = OCTAVE_READER + ["A = rd('M1.MAT');", "B = rd('B1.MAT');"]
    python = PYTHON_READER + ["A = rd('M1.MAT')", "B = rd('B1.MAT')"]
    # What ours shows: the solution; Diagonalize's screen (three
    # eigenvalues of nonnegative imaginary part and 14 rows of their
    # vectors fit 24 lines of 80 columns); then P(1-2,1-2). The others show
    # the same amounts. (A part of E is no fit for a fixed 2 x 2 display:
    # its columns must not outnumber its rows once a complex pair's second
    # column is added, which depends on where the pairs fall.)
    for _ in range(blocks):
        ours += [
            "INV A AI",
            "MUL A AI P",
            "SOL A B X",
            "DIA A E",
            "DIS P(1-2,1-2)",
            "DEL AI P X E",
        ]
        octave += [
            "AI = inv(A);",
            "P = A * AI;",
            "X = A \\ B; disp(X.')",
            "[V, D] = eig(A); w = diag(D); disp(w(1:3).'); disp(V(1:14, 1:3))",
            "disp(P(1:2, 1:2))",
            "clear AI P X V D w",
        ]
        python += [
            "AI = np.linalg.inv(A)",
            "P = A @ AI",
            "X = np.linalg.solve(A, B); print(X.T)",
            "w, V = np.linalg.eig(A); print(w[:3]); print(V[:14, :3])",
            "print(P[:2, :2])",
            "del AI, P, X, w, V",
        ]
    write_scripts(folder, ours, octave, python)
    return len(ours), blocks


def write_integer_pair(folder, rng, n):
    # Integers -9..9, with 10 added on the diagonal, and a right-hand side
    # of integers -9..9: exact in every reader.
    a = [[rng.randint(-9, 9) + (10 if i == j else 0) for j in range(n)]
         for i in range(n)]
    b = [[rng.randint(-9, 9)] for _ in range(n)]
    write_matrix(os.path.join(folder, "A.MAT"), n, n, a)
    write_matrix(os.path.join(folder, "B.MAT"), n, 1, b)


def write_heavy(folder, lines):
    # The number of blocks is the job's own, whatever the line count.
    os.makedirs(folder, exist_ok=True)
    write_integer_pair(folder, random.Random(20270104), EIGEN_ORDER)
    blocks = HEAVY_BLOCKS
    ours = ["NOWARN", "NOECHO", "RETRIEVE 'A' A", "RETRIEVE 'B' B"]
    octave = OCTAVE_READER + ["A = rd('A.MAT');", "B = rd('B.MAT');"]
    python = PYTHON_READER + ["A = rd('A.MAT')", "B = rd('B.MAT')"]
    for _ in range(blocks):
        ours += [
            "INVERT A AI",
            "MULTIPLY A AI P",
            "SOLVE A B X",
            "DIAGONALIZE A E",
            "DISPLAY P(1-2,1-2)",
            "DELETE AI P X E",
        ]
        octave += [
            "AI = inv(A);",
            "P = A * AI;",
            "X = A \\ B;",
            "[V, D] = eig(A);",
            "disp(P(1:2, 1:2))",
            "clear AI P X V D",
        ]
        python += [
            "AI = np.linalg.inv(A)",
            "P = A @ AI",
            "X = np.linalg.solve(A, B)",
            "w, V = np.linalg.eig(A)",
            "print(P[:2, :2])",
            "del AI, P, X, w, V",
        ]
    ours.append("QUIT")
    write_scripts(folder, ours, octave, python)
    return len(ours), blocks


def write_diagonalize(folder, lines):
    os.makedirs(folder, exist_ok=True)
    write_integer_pair(folder, random.Random(20270104), EIGEN_ORDER)
    blocks = max(1, (lines - 5) // 2)
    ours = ["NOWARN", "NOECHO", "RETRIEVE 'A' A"]
    octave = OCTAVE_READER + ["A = rd('A.MAT');"]
    python = PYTHON_READER + ["A = rd('A.MAT')"]
    # Each shows what Diagonalize's screen holds (see write_eigen).
    for _ in range(blocks):
        ours += ["DIAGONALIZE A E", "DELETE E"]
        octave.append("[V, D] = eig(A); w = diag(D); disp(w(1:3).'); "
                      "disp(V(1:14, 1:3)); clear V D w")
        python.append("w, V = np.linalg.eig(A); print(w[:3]); "
                      "print(V[:14, :3]); del w, V")
    ours.append("QUIT")
    write_scripts(folder, ours, octave, python)
    return len(ours), blocks


# Nothing inherited from the caller's shell that would choose OpenBLAS's
# kernels or threads for it: older builds needed the kernels forced, this
# one picks those of the processor.
PEER_UNSET = ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "OPENBLAS_CORETYPE",
              "OPENBLAS_L2_SIZE")


def environment(threads):
    # The libraries' own choice of kernels, and of threads unless told.
    env = {k: v for k, v in os.environ.items() if k not in PEER_UNSET}
    if threads is not None:
        env["OPENBLAS_NUM_THREADS"] = str(threads)
    return env


def run_once(command, folder, stdin_path, output_path, env=None):
    """Wall time and CPU time (user + system) of one whole process."""
    with open(stdin_path) as stdin, open(output_path, "w") as out:
        start = time.perf_counter()
        child = subprocess.Popen(command, cwd=folder, stdin=stdin, stdout=out,
                                 stderr=subprocess.STDOUT, env=env)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("%s exited with %d" % (command[0], child.returncode))
    return elapsed, usage.ru_utime + usage.ru_stime


class Entry:
    def __init__(self, name, command, stdin, output, env=None):
        self.name, self.command, self.stdin = name, command, stdin
        self.output, self.env = output, env
        self.walls, self.cpus = [], []

    def run(self, folder):
        wall, cpu = run_once(self.command, folder, self.stdin, self.output,
                             self.env)
        self.walls.append(wall)
        self.cpus.append(cpu)

    def wall(self):
        return statistics.median(self.walls)

    def cpu(self):
        return statistics.median(self.cpus)


def run_rounds(entries, folder, rounds):
    # One run of each in turn, round after round.
    for _ in range(rounds):
        for entry in entries:
            entry.run(folder)


def programs(folder, quelmar):
    null = os.devnull
    octave = ["octave-cli", "--norc", "--quiet", "--no-history", "job.m"]
    python = ["/usr/bin/python3", "job.py"]
    out = lambda name: os.path.join(folder, name)
    return [
        Entry("Quelmar", [quelmar], out("quelmar.in"), out("quelmar.out")),
        Entry("GNU Octave", octave, null, out("octave.out"), environment(None)),
        Entry("Python/NumPy", python, null, out("numpy.out"), environment(None)),
        Entry("GNU Octave, OPENBLAS_NUM_THREADS=1", octave, null,
              out("octave-1.out"), environment(1)),
        Entry("Python/NumPy, OPENBLAS_NUM_THREADS=1", python, null,
              out("numpy-1.out"), environment(1)),
    ]


def count(path, text):
    with open(path, errors="replace") as f:
        return f.read().count(text)


def check_ours(path, blocks, solved=True):
    # Every block solved (where it solves) and diagonalised once, and
    # nothing refused or misread.
    solutions = count(path, "This solution is stored as the column of X")
    eigen = count(path, "Each eigenvector is displayed below its eigenvalue.")
    faults = count(path, "Error : ") + count(path, "Command canceled : ")
    if (solutions != (blocks if solved else 0) or eigen != blocks
            or faults != 0):
        sys.exit("the program's run went wrong (%s): %d solutions, %d "
                 "eigenvector displays, %d reports"
                 % (path, solutions, eigen, faults))
    return "%d solutions, %d eigenvector displays, no reports" % (solutions, eigen)


def table(entries):
    base = entries[0].wall()
    print("| Program | time (s) | CPU time (s) | time / Quelmar's | output (bytes) |")
    print("|---|---:|---:|---:|---:|")
    for e in entries:
        print("| %s | %.3f | %.3f | %.1f | %d |" % (
            e.name, e.wall(), e.cpu(), e.wall() / base, os.path.getsize(e.output)))


def job(title, folder, quelmar, writer, lines, rounds, solved=True):
    written, blocks = writer(folder, lines)
    entries = programs(folder, quelmar)
    run_rounds(entries, folder, rounds)
    checked = check_ours(entries[0].output, blocks, solved)
    print()
    print("%s: %d command lines (%d blocks) in %s, median of %d rounds; "
          "our transcript: %s" % (title, written, blocks, folder, rounds, checked))
    print()
    table(entries)


PROBE = """
import ctypes, numpy
maps = open('/proc/self/maps').read()
blas = sorted({l.split()[-1] for l in maps.splitlines() if 'blas' in l})
lib = ctypes.CDLL('%s')
lib.openblas_get_config.restype = ctypes.c_char_p
print('NumPy %%s loads %%s; %%s, %%d thread(s)' %% (numpy.__version__,
      ', '.join(blas), lib.openblas_get_config().decode(),
      lib.openblas_get_num_threads()))
""" % OPENBLAS


def kernels(folder):
    # What the peers chose, in the environment of their runs: NumPy's
    # OpenBLAS asked through its own entry points, Octave's as Octave
    # reports it.
    lines = []
    for threads in (None, 1):
        done = subprocess.run(["/usr/bin/python3", "-c", PROBE], cwd=folder,
                              env=environment(threads), capture_output=True,
                              text=True)
        lines.append(done.stdout.strip() or done.stderr.strip())
    try:
        done = subprocess.run(["octave-cli", "--norc", "--quiet",
                               "--no-history", "--eval",
                               "disp(version('-blas'))"], cwd=folder,
                              env=environment(None), capture_output=True,
                              text=True)
        lines.append("GNU Octave: " +
                     (done.stdout.strip() or done.stderr.strip()))
    except FileNotFoundError:
        lines.append("GNU Octave: not installed")
    print()
    print("The peers' OpenBLAS (OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE unset):")
    print()
    print("```")
    print("\n".join(lines))
    print("```")


def startup(folder, quelmar, rounds):
    null = os.devnull
    octave = ["octave-cli", "--norc", "--quiet", "--no-history", "--eval", ""]
    python = ["/usr/bin/python3", "-c", "import numpy"]
    entries = [
        Entry("octave-cli --eval ''", octave, null, null, environment(None)),
        Entry("python3 -c 'import numpy'", python, null, null, environment(None)),
        Entry("python3 -c pass", ["/usr/bin/python3", "-c", "pass"], null, null),
        Entry("octave-cli --eval '', OPENBLAS_NUM_THREADS=1", octave, null, null,
              environment(1)),
        Entry("python3 -c 'import numpy', OPENBLAS_NUM_THREADS=1", python, null,
              null, environment(1)),
    ]
    run_rounds(entries, folder, rounds)
    print()
    print("Start-up alone, median of %d rounds:" % rounds)
    print()
    print("| Process | time (s) | CPU time (s) |")
    print("|---|---:|---:|")
    for e in entries:
        print("| %s | %.3f | %.3f |" % (e.name, e.wall(), e.cpu()))


def peak_kib(command, folder, stdin_path):
    # Maximum resident set size as /usr/bin/time -v reports it, in KiB.
    with open(stdin_path) as stdin:
        done = subprocess.run(["/usr/bin/time", "-v"] + command, cwd=folder,
                              stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
    for line in done.stderr.splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    sys.exit("no peak memory from /usr/bin/time -v")


def main():
    folder = os.path.abspath(sys.argv[1])
    quelmar = os.path.abspath(sys.argv[2])
    lines = int(sys.argv[3]) if len(sys.argv) > 3 else 20000
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    mixed = os.path.join(folder, "mixed")
    eigen = os.path.join(folder, "eigen")
    heavy = os.path.join(folder, "eigen-heavy")
    diagonalize = os.path.join(folder, "diagonalize")
    os.makedirs(folder, exist_ok=True)
    kernels(folder)
    job("Mixed job", mixed, quelmar, write_mixed, lines, rounds)
    job("Eigenvalue job", eigen, quelmar, write_eigen, lines, rounds)
    job("Eigen-heavy job", heavy, quelmar, write_heavy, lines, rounds)
    job("Diagonalize job", diagonalize, quelmar, write_diagonalize, lines,
        rounds, solved=False)
    startup(folder, quelmar, 4 * rounds)

    null = os.devnull
    empty_runs = 200
    empty = statistics.median(
        run_once([quelmar], folder, null, null)[0] for _ in range(empty_runs))
    print()
    print("- Empty session (banner, end of input), median of %d: %.2f ms" %
          (empty_runs, empty * 1000))
    print("- Peak resident memory (/usr/bin/time -v): empty session %d KiB, "
          "mixed job %d KiB, eigenvalue job %d KiB, eigen-heavy job %d KiB" %
          (peak_kib([quelmar], folder, null),
           peak_kib([quelmar], mixed, os.path.join(mixed, "quelmar.in")),
           peak_kib([quelmar], eigen, os.path.join(eigen, "quelmar.in")),
           peak_kib([quelmar], heavy, os.path.join(heavy, "quelmar.in"))))


if __name__ == "__main__":
    main()
