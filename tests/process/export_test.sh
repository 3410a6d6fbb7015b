#!/usr/bin/env bash
# --export FILE.MAT OUT and FILE.WOR NAME OUT: the exact text of each
# format from files the program saved itself, standard output with
# --format, every refusal with its one line on standard error, status 2 (1
# for an output that cannot be written) and no output file, and --force
# replacing a file. Pictures are compared with the writer's pinned files
# (the folder given second) and parsed by xmllint.
set -u
program=$(realpath "$1")
pictures=$(realpath "$2")
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mm='%%MatrixMarket matrix array real general'

# Matrix files made by the program: I3 by Identity, B by Enter, row by
# row (0.1 needs all nine digits). Save writes zero without a sign, so
# the negative zero and the subnormal come from a file made by hand.
# WS.WOR holds both, I3 as A and B as Bee, and the eigenvalues of B's
# diagonal block as BEIG.
{
  printf "ide 3 a\nsave a 'I3.MAT'\nent 2 3 b\n\n1\n-2.5\n0.1\n-0\n1e-30\n1000000\nsave b 'B.MAT'\n"
  printf '%s\n' "ren b bee" "ent 2 2 c" "" "2" "0" "0" "3" "dia c beig" "store 'WS'"
} | timeout 30 "$program" >/dev/null 2>&1
printf '1 2 -0 -1.5E-45\n' >SIGNS.MAT
printf '2 0\n' >EMPTY.MAT
printf '1 2\nInf 3\n' >INF.MAT
printf '2 2 1 2 3\n' >SHORT.MAT
printf '1 x\n' >WORDS.MAT
printf '3\n1\n2\n1\nA\n1\n1\n2\n1\n' >SHORT.WOR  # its matrix needs 2 entries, 2 are stored
printf '1 2\n1 x\n' >WORDS.wor
printf '100 100\n' >HUGE.MAT
printf '1 1 5\n' >LOCKED.MAT
chmod a-r LOCKED.MAT
mkdir folder
printf 'old\n' >old.csv
# The matrices of the writer's pinned pictures, in a folder the picture's
# title leaves out.
mkdir pic
printf '3 4\n-2 0 1.5 -0\n1e-30 -1e-30 -0.5 0.25\n3 -1 0 7\n' >pic/SIGNS.MAT
printf '2 3\nNaN 1 -Inf\nInf -2 0\n' >pic/NAN.MAT
printf '0 3\n' >pic/EMPTY.MAT
# A rotation: eigenvalues i and -i, a complex pair.
printf '%s\n' "ent 2 2 c" "" "0" "-1" "1" "0" "dia c" "store 'PAIR'" |
  timeout 30 "$program" >/dev/null 2>&1

# Success: the exact text and one line on standard output.
ok() {  # expected-text report arguments... (the last is OUT)
  local expected=$1 report=$2 output=${*: -1} rc
  shift 2
  rm -f "$output"
  timeout 30 "$program" "$@" >out 2>err
  rc=$?
  [ "$rc" -eq 0 ] || fail "$*: exit status $rc"
  [ ! -s err ] || fail "$*: standard error: $(cat err)"
  [ "$(cat out)" = "$report" ] || fail "$*: standard output: $(cat out)"
  printf '%s' "$expected" >expected
  cmp -s expected "$output" || { fail "$*: text differs"; diff expected "$output"; }
}

i3csv=$'1,0,0\n0,1,0\n0,0,1\n'
i3mtx="$mm"$'\n3 3\n1\n0\n0\n0\n1\n0\n0\n0\n1\n'
bcsv=$'1,-2.5,0.1\n0,1e-30,1e+06\n'
ok "$i3csv" 'Wrote i3.csv: 3 x 3 matrix from I3.MAT' --export I3.MAT i3.csv
ok "$i3mtx" 'Wrote i3.mtx: 3 x 3 matrix from I3.MAT' --export I3.MAT i3.mtx
ok "$bcsv" 'Wrote b.CSV: 2 x 3 matrix from B.MAT' --export B.MAT b.CSV
ok "$mm"$'\n2 3\n1\n0\n-2.5\n1e-30\n0.1\n1e+06\n' 'Wrote b.Mtx: 2 x 3 matrix from B.MAT' --export B.MAT b.Mtx
ok $'-0,-1e-45\n' 'Wrote signs.csv: 1 x 2 matrix from SIGNS.MAT' --export SIGNS.MAT signs.csv
ok "$mm"$'\n1 2\n-0\n-1e-45\n' 'Wrote signs.mtx: 1 x 2 matrix from SIGNS.MAT' --export SIGNS.MAT signs.mtx
ok '' 'Wrote empty.csv: 2 x 0 matrix from EMPTY.MAT' --export EMPTY.MAT empty.csv
ok "$mm"$'\n2 0\n' 'Wrote empty.mtx: 2 x 0 matrix from EMPTY.MAT' --export EMPTY.MAT empty.mtx
# --format decides for a name whose extension names no format.
ok "$mm"$'\n2 3\n1\n0\n-2.5\n1e-30\n0.1\n1e+06\n' 'Wrote b.txt: 2 x 3 matrix from B.MAT' \
  --format mtx --export B.MAT b.txt
ok "$i3csv" 'Wrote i3.csv: 3 x 3 matrix from I3.MAT' --format=csv --export I3.MAT i3.csv
# One matrix of a workspace file, its name upper-cased as a session does;
# a Diagonalize result with its n + 2 columns: eigenvectors, then the real
# and imaginary parts of the eigenvalues.
ok "$i3csv" 'Wrote a.csv: 3 x 3 matrix from A in WS.WOR' --export WS.WOR a a.csv
ok "$bcsv" 'Wrote bee.csv: 2 x 3 matrix from BEE in WS.WOR' --export WS.WOR Bee bee.csv
ok $'1,0,2,0\n0,1,3,0\n' 'Wrote beig.csv: 2 x 4 matrix from BEIG in WS.WOR' --export WS.WOR BEIG beig.csv
ok "$mm"$'\n2 4\n1\n0\n0\n1\n2\n3\n0\n0\n' 'Wrote beig.mtx: 2 x 4 matrix from BEIG in WS.WOR' \
  --export=WS.WOR beig beig.mtx

# A picture: the writer's pinned file, well-formed XML; infinite and NaN
# entries are drawn, not refused.
pictured() {  # pinned-file report arguments... (the last is OUT)
  local pinned=$pictures/$1 report=$2 output=${*: -1} rc
  shift 2
  rm -f "$output"
  timeout 30 "$program" "$@" >out 2>err
  rc=$?
  [ "$rc" -eq 0 ] && [ ! -s err ] || fail "$*: exit status $rc: $(cat err)"
  [ "$(cat out)" = "$report" ] || fail "$*: standard output: $(cat out)"
  cmp -s "$pinned" "$output" || { fail "$*: picture differs from $pinned"; diff "$pinned" "$output" | head; }
  xmllint --noout "$output" || fail "$*: not well-formed XML"
}
pictured signs.svg 'Wrote s.svg: 3 x 4 matrix from pic/SIGNS.MAT' --export pic/SIGNS.MAT s.svg
pictured not_finite.svg 'Wrote n.SVG: 2 x 3 matrix from pic/NAN.MAT' --export pic/NAN.MAT n.SVG
pictured empty.svg 'Wrote e.txt: 0 x 3 matrix from pic/EMPTY.MAT' --format svg --export pic/EMPTY.MAT e.txt
timeout 30 "$program" --export pic/SIGNS.MAT - --format=svg >out 2>err
cmp -s "$pictures/signs.svg" out && [ ! -s err ] || fail "--format svg to standard output: $(cat err)"
# A Diagonalize result: its eigenvector columns, the pair as 1re and 1im,
# beside its eigenvalues, the pair mirrored.
pictured_pair() {
  grep -q '<title>(2, 1re) ' "$1" && grep -q '<title>(2, 1im) ' "$1" &&
    grep -q 'eigenvalues of C<' "$1" && grep -qE '<title>λ1 = [^<]* \+ [^<]*i<' "$1" &&
    grep -qE '<title>λ2 = [^<]* - [^<]*i<' "$1" && xmllint --noout "$1"
}
timeout 30 "$program" --export PAIR.WOR ceig pair.svg >out 2>err || fail "PAIR.WOR ceig: $(cat err)"
[ "$(cat out)" = 'Wrote pair.svg: 2 x 4 matrix from CEIG in PAIR.WOR' ] || fail "PAIR.WOR: $(cat out)"
pictured_pair pair.svg || fail "the picture of CEIG is not that of a complex pair's eigenvectors"

# "-" writes the data alone on standard output, in the format --format
# names; standard error stays empty.
to_stdout() {  # expected-text arguments...
  local expected=$1 rc
  shift
  timeout 30 "$program" "$@" >out 2>err
  rc=$?
  [ "$rc" -eq 0 ] && [ ! -s err ] || fail "$*: exit status $rc: $(cat err)"
  printf '%s' "$expected" >expected
  cmp -s expected out || { fail "$*: standard output differs"; diff expected out; }
}
to_stdout "$i3csv" --export I3.MAT - --format csv
to_stdout "$i3mtx" --format=mtx --export I3.MAT -
to_stdout $'1,0,2,0\n0,1,3,0\n' --export WS.WOR beig - --format csv

# Refusals (status 2) and outputs that cannot be written (status 1): one
# line on standard error, nothing on standard output, and the output file
# as it was (absent, or old.csv's old text).
refused() { failed_with 2 1 "$@"; }
unwritable() { failed_with 1 1 "$@"; }
failed_with() {  # status lines pattern arguments...
  local want=$1 lines=$2 pattern=$3 rc
  shift 3
  rm -f new.csv new.mtx new.svg
  timeout 30 "$program" "$@" >out 2>err
  rc=$?
  [ "$rc" -eq "$want" ] || fail "$*: exit status $rc, expected $want"
  [ ! -s out ] || fail "$*: standard output: $(cat out)"
  if [ "$(wc -l <err)" -ne "$lines" ] || ! head -1 err | grep -qE "$pattern"; then
    fail "$*: standard error is not $lines line(s), the first matching $pattern: $(cat err)"
  fi
  [ ! -e new.csv ] && [ ! -e new.mtx ] && [ ! -e new.svg ] || fail "$*: an output file was left"
  [ "$(cat old.csv)" = old ] || fail "$*: old.csv changed"
  [ -z "$(find . -name '.*' ! -name . | head -1)" ] || fail "$*: a hidden file was left"
}

refused '^quelmar: new\.txt: unknown output format; use \.csv, \.mtx or \.svg, or --format$' \
  --export I3.MAT new.txt
refused '^quelmar: new: unknown output format; use \.csv, \.mtx or \.svg, or --format$' --export I3.MAT new
refused '^quelmar: new\.mtx: the extension names another format than --format csv$' \
  --export I3.MAT new.mtx --format csv
refused '^quelmar: new\.CSV: the extension names another format than --format mtx$' \
  --format mtx --export I3.MAT new.CSV
refused '^quelmar: new\.svg: the extension names another format than --format mtx$' \
  --export I3.MAT new.svg --format mtx
refused '^quelmar: new\.csv: the extension names another format than --format svg$' \
  --format svg --export I3.MAT new.csv
refused '^quelmar: WS\.WOR: no matrix named NONE$' --export WS.WOR none new.svg
refused '^quelmar: MISSING\.MAT: file does not exist$' --export MISSING.MAT new.svg
refused '^quelmar: HUGE\.MAT: more than 4096 entries, more than the workspace holds$' \
  --export HUGE.MAT new.svg
refused '^quelmar: pic/NAN\.MAT: entry \(1, 1\) is not finite; \.csv and \.mtx hold finite values only$' \
  --export pic/NAN.MAT new.csv
refused '^quelmar: WS\.WOR: no matrix named NONE$' --export WS.WOR none new.csv
refused '^quelmar: WS\.WOR: no matrix named ABCDEFGHIJK$' --export WS.WOR abcdefghijk new.csv
refused '^quelmar: MISSING\.WOR: file does not exist$' --export MISSING.WOR a new.csv
refused '^quelmar: SHORT\.WOR: there is illegal data in the file$' --export SHORT.WOR a new.csv
refused '^quelmar: WORDS\.wor: there is illegal data in the file$' --export WORDS.wor a new.csv
refused '^quelmar: WORDS\.MAT: there is illegal data in the file$' --export WORDS.MAT - --format csv
refused '^quelmar: MISSING\.MAT: file does not exist$' --export MISSING.MAT new.csv
if [ "$(id -u)" -ne 0 ]; then
  refused '^quelmar: LOCKED\.MAT: no permission to get data from this file$' \
    --export LOCKED.MAT new.csv
fi
refused '^quelmar: folder: no permission to get data from this file$' --export folder new.csv
refused '^quelmar: SHORT\.MAT: there is illegal data in the file$' --export SHORT.MAT new.csv
refused '^quelmar: WORDS\.MAT: there is illegal data in the file$' --export WORDS.MAT new.mtx
refused '^quelmar: HUGE\.MAT: more than 4096 entries, more than the workspace holds$' \
  --export HUGE.MAT new.csv
refused '^quelmar: INF\.MAT: entry \(1, 1\) is not finite; \.csv and \.mtx hold finite values only$' \
  --export INF.MAT new.mtx
refused '^quelmar: old\.csv exists; --force replaces it$' --export I3.MAT old.csv
refused '^quelmar: old\.csv exists; --force replaces it$' --export WS.WOR a old.csv
mkdir folder.csv
unwritable '^quelmar: folder\.csv: no permission to put data in this file$' \
  --export I3.MAT folder.csv --force
unwritable '^quelmar: nowhere/new\.csv: no permission to put data in this file$' \
  --export I3.MAT nowhere/new.csv
# Arguments that cannot be used: what is wrong, then where to look.
misused() {  # message arguments...
  local message=$1
  shift
  failed_with 2 2 "^quelmar: $message$" "$@"
  [ "$(sed -n 2p err)" = "Try 'quelmar --help' for more information." ] ||
    fail "$*: no pointer to --help: $(cat err)"
}
misused "option '--export' requires two arguments" --export
misused "option '--export' requires two arguments" --export I3.MAT
misused "extra operand 'commands\.txt'" --export I3.MAT new.csv commands.txt
misused "option '--export' may be given only once" --export I3.MAT new.csv --export I3.MAT new.mtx
misused "option '--export' requires three arguments for a \.WOR file" --export WS.WOR a
misused "option '--export' requires three arguments for a \.WOR file" --export=WS.wor a
misused "option '--force' needs --import or --export" --force
misused "option '--export' needs --format csv, mtx or svg to write standard output" \
  --export I3.MAT -
misused "option '--format' takes csv, mtx or svg" --export I3.MAT new.csv --format CSV
misused "option '--format' requires an argument" --export I3.MAT new.csv --format
misused "option '--format' may be given only once" --format csv --export I3.MAT new.csv --format csv
misused "option '--format' needs --export" --format csv

# --force replaces an existing file, in either order of the options.
timeout 30 "$program" --force --export I3.MAT old.csv >out 2>err
rc=$?
[ "$rc" -eq 0 ] && [ ! -s err ] || fail "--force --export: exit status $rc: $(cat err)"
[ "$(cat old.csv)" = $'1,0,0\n0,1,0\n0,0,1' ] || fail "--force: old.csv was not replaced"
printf 'old\n' >old.mtx
timeout 30 "$program" --export B.MAT old.mtx --force >out 2>err ||
  fail "--export --force: exit status $?: $(cat err)"
[ "$(head -2 old.mtx)" = "$mm"$'\n2 3' ] || fail "--force: old.mtx was not replaced"
printf 'old\n' >old.svg
printf 'old\n' >old.csv  # as the refusals expect it
refused '^quelmar: old\.svg exists; --force replaces it$' --export pic/SIGNS.MAT old.svg
timeout 30 "$program" --export pic/SIGNS.MAT old.svg --force >out 2>err ||
  fail "--export --force to .svg: exit status $?: $(cat err)"
cmp -s "$pictures/signs.svg" old.svg || fail "--force: old.svg was not replaced"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all export cases passed"
