#!/usr/bin/env python3
"""The whole-process benchmark: the same job for the program (a command
script piped into it), for GNU Octave and for Python with NumPy, each run
as a whole process from start to exit.

The job: about 20,000 command lines in blocks of nine. Each block retrieves
a matrix A and a right-hand side B from their files, inverts A, solves
A x = B, multiplies A by its inverse, diagonalises A, displays the
solution and deletes everything again. All three work in single precision
and write what they show to a file in the folder.

Usage: whole_process.py FOLDER QUELMAR [LINES]
  writes the matrix files and the three scripts into FOLDER, runs them
  there, and prints the times (median of several runs), the ratios, the
  time of an empty session and the peak resident memory.
"""
import os
import random
import statistics
import subprocess
import sys
import time

ORDERS = [4, 6, 8, 10, 12]
MATRICES = 10  # files M1..M10 with B1..B10, orders cycling through ORDERS


def write_matrix(path, rows, cols, values):
    # The layout Save writes: the counts, then one line per row of real
    # items, each followed by a blank.
    with open(path, "w") as f:
        f.write("%14d %14d\n" % (rows, cols))
        for i in range(rows):
            f.write("".join("%16.9E " % values[i][j] for j in range(cols)) + "\n")


def write_job(folder, lines):
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261222)
    for k in range(1, MATRICES + 1):
        n = ORDERS[(k - 1) % len(ORDERS)]
        # Entries with seven significant digits, so that every reader gets
        # the same single-precision values; a strong diagonal keeps A far
        # from singular.
        a = [[float("%.6E" % (rng.uniform(-1, 1) + (n if i == j else 0)))
              for j in range(n)] for i in range(n)]
        b = [[float("%.6E" % rng.uniform(-1, 1))] for _ in range(n)]
        write_matrix(os.path.join(folder, "M%d.MAT" % k), n, n, a)
        write_matrix(os.path.join(folder, "B%d.MAT" % k), n, 1, b)

    blocks = max(1, (lines - 2) // 9)
    ours = ["NOECHO", "NOWARN"]
    octave = [
        "1;",
        "function M = rd(name)",
        "  fid = fopen(name, 'r'); d = fscanf(fid, '%f'); fclose(fid);",
        "  M = single(reshape(d(3:2 + d(1) * d(2)), d(2), d(1)).');",
        "end",
    ]
    python = [
        "import numpy as np",
        "def rd(name):",
        "    with open(name) as f:",
        "        d = f.read().split()",
        "    r, c = int(d[0]), int(d[1])",
        "    return np.array(d[2:2 + r * c], dtype=np.float32).reshape(r, c)",
    ]
    for block in range(blocks):
        k = block % MATRICES + 1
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
    for name, text in (("quelmar.in", ours), ("job.m", octave), ("job.py", python)):
        with open(os.path.join(folder, name), "w") as f:
            f.write("\n".join(text) + "\n")
    return len(ours), blocks


def run_once(command, folder, stdin_path, output_path):
    with open(stdin_path) as stdin, open(output_path, "w") as out:
        start = time.perf_counter()
        done = subprocess.run(command, cwd=folder, stdin=stdin, stdout=out,
                              stderr=subprocess.STDOUT)
        elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("%s exited with %d" % (command[0], done.returncode))
    return elapsed


def median_time(command, folder, stdin_path, output_path, runs):
    return statistics.median(
        run_once(command, folder, stdin_path, output_path) for _ in range(runs))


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


def count(path, text):
    with open(path, errors="replace") as f:
        return f.read().count(text)


def main():
    folder = os.path.abspath(sys.argv[1])
    quelmar = os.path.abspath(sys.argv[2])
    lines = int(sys.argv[3]) if len(sys.argv) > 3 else 20000
    written, blocks = write_job(folder, lines)
    null = os.devnull
    jobs = [
        ("Quelmar", [quelmar], os.path.join(folder, "quelmar.in"), 7),
        ("GNU Octave", ["octave-cli", "--norc", "--quiet", "--no-history",
                        "job.m"], null, 3),
        ("Python/NumPy", ["/usr/bin/python3", "job.py"], null, 3),
    ]
    print("Whole-process job: %d command lines (%d blocks) in %s" %
          (written, blocks, folder))
    times = {}
    for name, command, stdin, runs in jobs:
        output = os.path.join(folder, name.split("/")[0].split()[-1].lower() + ".out")
        times[name] = median_time(command, folder, stdin, output, runs)
        if name == "Quelmar":
            # Every block solved once, and nothing refused or misread.
            solved = count(output, "This solution is stored as the column of X")
            faults = count(output, "Error : ") + count(output, "Command canceled : ")
            if solved != blocks or faults != 0:
                sys.exit("the program's run went wrong: %d solutions, %d reports"
                         % (solved, faults))
    print()
    print("| Program | time (s) | time / Quelmar's |")
    print("|---|---:|---:|")
    for name, _, _, _ in jobs:
        print("| %s | %.3f | %.1f |" % (name, times[name], times[name] / times["Quelmar"]))

    empty_runs = 200
    empty = statistics.median(
        run_once([quelmar], folder, null, null) for _ in range(empty_runs))
    print()
    print("Empty session (banner, end of input), median of %d: %.2f ms" %
          (empty_runs, empty * 1000))
    print("Peak resident memory (/usr/bin/time -v): empty session %d KiB, "
          "whole job %d KiB" %
          (peak_kib([quelmar], folder, null),
           peak_kib([quelmar], folder, os.path.join(folder, "quelmar.in"))))


if __name__ == "__main__":
    main()
