#!/usr/bin/env bash
# Retrieve opens its file once: the check that the file can be read opens
# it, and the read goes on through that descriptor. Each row gives the
# commands, the number of opens of the file and the number of system calls
# that name it or use its descriptor (a status query, the open, a status
# query of the descriptor, the read and the close for each Retrieve).
set -u
program=$(realpath "$1")
if ! strace -o /dev/null true 2>/dev/null; then
  echo "SKIP: strace cannot trace here"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf '%14d %14d\n 1.000000000E+00  2.000000000E+00 \n 3.000000000E+00  4.000000000E+00 \n' 2 2 >M.MAT
failures=0

# Opens of M.MAT and calls on it, from an strace log: a call counts when
# it names the file, or when its first argument is a descriptor opened on
# the file and not yet closed.
count() {
  awk '
    { sub(/^[0-9]+ +/, "") }
    /"M\.MAT"/ {
      calls++
      if ($0 ~ /^open/) { opens++; if (match($0, /= [0-9]+$/)) open_fd[substr($0, RSTART + 2)] = 1 }
      next
    }
    match($0, /^[a-z0-9_]+\([0-9]+[,)]/) {
      fd = substr($0, RSTART, RLENGTH); sub(/^[a-z0-9_]+\(/, "", fd); sub(/[,)]$/, "", fd)
      if (fd in open_fd) { calls++; if ($0 ~ /^close\(/) delete open_fd[fd] }
    }
    END { left = 0; for (fd in open_fd) left++; print opens + 0, calls + 0, left }
  ' "$1"
}

row() {  # commands opens calls
  local commands=$1 want_opens=$2 want_calls=$3 got
  printf '%b' "$commands" |
    ASAN_OPTIONS=detect_leaks=0 timeout 60 strace -f -o "$work/log" "$program" >"$work/out" 2>&1
  got=$(count "$work/log")
  if [ "$got" != "$want_opens $want_calls 0" ]; then
    echo "FAIL: [$commands]: opens, calls, left open: $got; want $want_opens $want_calls 0"
    failures=$((failures + 1))
  fi
  if ! grep -q 'Retrieve the file' "$work/out" || grep -q 'Error : ' "$work/out"; then
    echo "FAIL: [$commands]: the file was not retrieved"; cat "$work/out"
    failures=$((failures + 1))
  fi
}

row "NOWARN\nRETRIEVE 'M' A\nQUIT\n" 1 5
row "NOWARN\nRETRIEVE 'M' A\nRETRIEVE 'M' B\nQUIT\n" 2 10
# The file name answered at the prompt: checked, then read, once.
row "NOWARN\nRETRIEVE\nM\nA\nQUIT\n" 1 5

[ "$failures" -eq 0 ] && echo "PASS: Retrieve opens its file once" || exit 1
