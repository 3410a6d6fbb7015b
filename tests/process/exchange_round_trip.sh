#!/usr/bin/env bash
# Data in and out again: a CSV file imported, retrieved and saved by a
# session, and exported, gives back every value bit for bit; the same
# through Matrix Market; and the way from a CSV to Diagonalize and back.
set -u
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() { "$program" "$@" >/dev/null 2>errors || fail "quelmar $*: status $? $(cat errors)"; }

# At most six significant digits each: the seven that Save writes then
# bring every one back to the same single-precision value.
cat >data.csv <<'CSV'
height;width;depth
1.5;-0.25;3e-05
0.1;123456;-7.5e+10
2;-4;8.125e-30
CSV
run --import data.csv
printf "ret 'DATA.MAT' a\nsave a 'BACK.MAT'\n" | "$program" >/dev/null || fail "session"
run --export DATA.MAT direct.csv
run --export BACK.MAT back.csv
cmp -s direct.csv back.csv || fail "Retrieve and Save changed values: $(diff direct.csv back.csv | tr '\n' ' ')"

# Each value is the single-precision value nearest to the typed text.
python3 - data.csv back.csv <<'PY' || fail "values differ from the nearest single-precision values"
import struct, sys
def bits(x):
    return struct.unpack('<I', struct.pack('<f', float(x)))[0]
typed = [l.split(';') for l in open(sys.argv[1]).read().split('\n')[1:] if l]
back = [l.split(',') for l in open(sys.argv[2]).read().split('\n') if l]
ok = len(typed) == len(back) and all(
    len(t) == len(b) and all(bits(x) == bits(y) for x, y in zip(t, b))
    for t, b in zip(typed, back))
sys.exit(0 if ok else 1)
PY

# The same through a Matrix Market file.
run --export BACK.MAT back.mtx
run --import back.mtx AGAIN.MAT
run --export AGAIN.MAT again.csv
cmp -s direct.csv again.csv || fail "through Matrix Market: $(diff direct.csv again.csv | tr '\n' ' ')"

# From a CSV to Diagonalize and back to a CSV: the eigenvalues of a
# triangular matrix are its diagonal.
printf '2,1,0\n0,3,1\n0,0,5\n' >upper.csv
run --import upper.csv
printf "ret 'UPPER.MAT' u\ndia u\nsave ueig(1-3,1-3) 'V.MAT'\n" | "$program" >session.txt ||
  fail "Diagonalize session"
grep -q "Diagonalize U and name the result UEIG" session.txt || fail "no Diagonalize: $(cat session.txt)"
run --export V.MAT vectors.csv
[ "$(wc -l <vectors.csv)" -eq 3 ] && [ "$(head -n 1 vectors.csv | tr ',' '\n' | wc -l)" -eq 3 ] ||
  fail "eigenvectors: $(cat vectors.csv)"

[ "$failures" -eq 0 ] && echo "round trips passed"
exit $((failures != 0))
