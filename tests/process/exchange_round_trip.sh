#!/usr/bin/env bash
# Data in and out again: a CSV file imported, retrieved and saved by a
# session, and exported, gives back every value bit for bit; the same
# through Matrix Market; each value exported in its shortest form; the way
# from a CSV to Diagonalize and back; and Diagonalize results exported
# from a workspace file.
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

# Values whose shortest forms have 1 to 9 significant digits, subnormals,
# the largest float and negative zero, in a matrix file made by hand: each
# is exported in the fewest digits that read back as its single-precision
# value, bit for bit, in both formats; negative zero keeps its sign.
values='3 0.25 1.11 -1.008 1.0006 1.00001 1.000005 1.0000008 0.0100787915 0.1 1e+20 1e-45 3e-40 -1.1754942e-38 1.1754944e-38 3.4028235e+38 -3.4028235e+38 -0 0'
printf '1 19\n%s\n' "$values" >VALUES.MAT
run --export VALUES.MAT values.csv
run --export VALUES.MAT values.mtx
cat >single.py <<'PY'
import ctypes, re
def bits(text):
    single = ctypes.c_float(float(text))
    return ctypes.cast(ctypes.pointer(single), ctypes.POINTER(ctypes.c_uint32)).contents.value
def digits(text):
    mantissa = re.sub(r'[eE].*', '', text).replace('-', '').replace('.', '')
    return max(len(mantissa.strip('0')), 1)
PY
cat >shortest.py <<'PY'
import sys
from single import bits, digits
typed, written = sys.argv[1].split(), sys.argv[2].split()
bad = [] if len(typed) == len(written) else ['%d values for %d' % (len(written), len(typed))]
for t, w in zip(typed, written):
    # No form with fewer digits reads back as the same value.
    shorter = [d for d in range(1, digits(w)) if bits('%.*e' % (d - 1, float(w))) == bits(t)]
    if bits(w) != bits(t) or shorter:
        bad.append('%s written as %s' % (t, w))
if sorted({digits(w) for w in written}) != list(range(1, 10)):
    bad.append('digit counts %s' % sorted({digits(w) for w in written}))
print('; '.join(bad))
sys.exit(1 if bad else 0)
PY
python3 shortest.py "$values" "$(tr ',' ' ' <values.csv)" >why || fail "CSV: $(cat why)"
python3 shortest.py "$values" "$(tail -n +3 values.mtx)" >why || fail "Matrix Market: $(cat why)"

# From a CSV to Diagonalize and back to a CSV: the eigenvalues of a
# triangular matrix are its diagonal.
printf '2,1,0\n0,3,1\n0,0,5\n' >upper.csv
run --import upper.csv
# A rotation's eigenvalues are the pair +i, -i; both results are stored.
{
  printf "ret 'UPPER.MAT' u\ndia u\nsave ueig(1-3,1-3) 'V.MAT'\n"
  printf '%s\n' "ent 2 2 r" "" "0" "-1" "1" "0" "dia r" "store 'EIG'"
} | "$program" >session.txt || fail "Diagonalize session"
grep -q "Diagonalize U and name the result UEIG" session.txt || fail "no Diagonalize: $(cat session.txt)"
run --export V.MAT vectors.csv
[ "$(wc -l <vectors.csv)" -eq 3 ] && [ "$(head -n 1 vectors.csv | tr ',' '\n' | wc -l)" -eq 3 ] ||
  fail "eigenvectors: $(cat vectors.csv)"

# The Diagonalize results of the workspace file, exported: n + 2 columns
# holding, bit for bit, the values stored (read here from the file's
# layout), the eigenvectors in the first n, then the real and the
# imaginary parts of the eigenvalues.
run --export EIG.WOR ueig ueig.csv
run --export EIG.WOR reig reig.csv
python3 - EIG.WOR ueig.csv reig.csv <<'PY' || fail "workspace export"
import sys
from single import bits
lines = open(sys.argv[1]).read().split('\n')
first_free = int(lines[0])
pool = lines[1:first_free]
k = first_free
stored = {}
for _ in range(int(lines[k])):
    name, (start, rows, cols, code) = lines[k + 1].strip(), map(int, lines[k + 2:k + 6])
    k += 6 if code in (2, 3) else 5
    stored[name] = [[pool[start - 1 + j * rows + i] for j in range(cols)] for i in range(rows)]
def written(path):
    return [line.split(',') for line in open(path).read().split('\n') if line]
bad = []
for name, path in (('UEIG', sys.argv[2]), ('REIG', sys.argv[3])):
    w, s = written(path), stored[name]
    if [[bits(x) for x in row] for row in w] != [[bits(x) for x in row] for row in s]:
        bad.append(name + ' differs from the stored values')
    if any(len(row) != len(w) + 2 for row in w):
        bad.append(name + ' has not n + 2 columns')
# Each column of UEIG an eigenvector of U for the eigenvalue in its row.
u = [[2, 1, 0], [0, 3, 1], [0, 0, 5]]
w = [[float(x) for x in row] for row in written(sys.argv[2])]
if sorted(w[i][3] for i in range(3)) != [2, 3, 5] or any(w[i][4] != 0 for i in range(3)):
    bad.append('UEIG eigenvalues %s' % w)
for j in range(3):
    v = [w[i][j] for i in range(3)]
    if any(abs(sum(u[i][m] * v[m] for m in range(3)) - w[j][3] * v[i]) > 1e-5 for i in range(3)):
        bad.append('UEIG column %d is no eigenvector of %g' % (j + 1, w[j][3]))
# For +i, with v = re + i im: R v = i v, that is R re = -im and R im = re.
w = [[float(x) for x in row] for row in written(sys.argv[3])]
re_, im_ = [w[i][0] for i in range(2)], [w[i][1] for i in range(2)]
rotated = lambda x: [-x[1], x[0]]
if [w[i][2] for i in range(2)] != [0, 0] or [w[i][3] for i in range(2)] != [1, -1]:
    bad.append('REIG eigenvalues %s' % w)
if any(abs(a + b) > 1e-6 for a, b in zip(rotated(re_), im_)) or \
   any(abs(a - b) > 1e-6 for a, b in zip(rotated(im_), re_)) or max(map(abs, re_ + im_)) == 0:
    bad.append('REIG columns 1 and 2 are not the eigenvector of +i: %s' % w)
print('; '.join(bad))
sys.exit(1 if bad else 0)
PY

[ "$failures" -eq 0 ] && echo "round trips passed"
exit $((failures != 0))
