#!/usr/bin/env bash
# --export FILE.MAT OUT: the exact text of each format from a matrix file
# the program saved itself, every refusal with its one line on standard
# error, status 2 (1 for an output that cannot be written) and no output
# file, and --force replacing a file.
set -u
program=$(realpath "$1")
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mm='%%MatrixMarket matrix array real general'

# Matrix files made by the program: I3 by Identity, B by Enter, row by
# row (0.1 needs all nine digits). Save writes zero without a sign, so
# the negative zero and the subnormal come from a file made by hand.
printf "ide 3 a\nsave a 'I3.MAT'\nent 2 3 b\n\n1\n-2.5\n0.1\n-0\n1e-30\n1000000\nsave b 'B.MAT'\n" |
  timeout 30 "$program" >/dev/null 2>&1
printf '1 2 -0 -1.5E-45\n' >SIGNS.MAT
printf '2 0\n' >EMPTY.MAT
printf '1 2\nInf 3\n' >INF.MAT
printf '2 2 1 2 3\n' >SHORT.MAT
printf '1 x\n' >WORDS.MAT
printf '100 100\n' >HUGE.MAT
printf '1 1 5\n' >LOCKED.MAT
chmod a-r LOCKED.MAT
mkdir folder
printf 'old\n' >old.csv

# Success: the exact text and one line on standard output.
ok() {  # input output expected-text
  local input=$1 output=$2 expected=$3 rc
  rm -f "$output"
  timeout 30 "$program" --export "$input" "$output" >out 2>err
  rc=$?
  [ "$rc" -eq 0 ] || fail "--export $input $output: exit status $rc"
  [ ! -s err ] || fail "--export $input $output: standard error: $(cat err)"
  grep -qE "^wrote the [0-9]+ x [0-9]+ matrix of $input to $output\$" out ||
    fail "--export $input $output: standard output: $(cat out)"
  printf '%s' "$expected" >expected
  cmp -s expected "$output" || { fail "--export $input $output: text differs"; diff expected "$output"; }
}

ok I3.MAT i3.csv $'1,0,0\n0,1,0\n0,0,1\n'
ok I3.MAT i3.mtx "$mm"$'\n3 3\n1\n0\n0\n0\n1\n0\n0\n0\n1\n'
ok B.MAT b.CSV $'1,-2.5,0.100000001\n0,1e-30,1000000\n'
ok B.MAT b.Mtx "$mm"$'\n2 3\n1\n0\n-2.5\n1e-30\n0.100000001\n1000000\n'
ok SIGNS.MAT signs.csv $'-0,-1.40129846e-45\n'
ok SIGNS.MAT signs.mtx "$mm"$'\n1 2\n-0\n-1.40129846e-45\n'
ok EMPTY.MAT empty.csv ''
ok EMPTY.MAT empty.mtx "$mm"$'\n2 0\n'

# Refusals (status 2) and outputs that cannot be written (status 1): one
# line on standard error, nothing on standard output, and the output file
# as it was (absent, or old.csv's old text).
refused() { failed_with 2 1 "$@"; }
unwritable() { failed_with 1 1 "$@"; }
failed_with() {  # status lines pattern arguments...
  local want=$1 lines=$2 pattern=$3 rc
  shift 3
  rm -f new.csv new.mtx
  timeout 30 "$program" "$@" >out 2>err
  rc=$?
  [ "$rc" -eq "$want" ] || fail "$*: exit status $rc, expected $want"
  [ ! -s out ] || fail "$*: standard output: $(cat out)"
  if [ "$(wc -l <err)" -ne "$lines" ] || ! head -1 err | grep -qE "$pattern"; then
    fail "$*: standard error is not $lines line(s), the first matching $pattern: $(cat err)"
  fi
  [ ! -e new.csv ] && [ ! -e new.mtx ] || fail "$*: an output file was left"
  [ "$(cat old.csv)" = old ] || fail "$*: old.csv changed"
  [ -z "$(find . -name '.*' ! -name . | head -1)" ] || fail "$*: a hidden file was left"
}

refused '^quelmar: new\.txt: unknown output format; use \.csv or \.mtx$' --export I3.MAT new.txt
refused '^quelmar: new: unknown output format; use \.csv or \.mtx$' --export I3.MAT new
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
refused '^quelmar: old\.csv: file exists; use --force to replace it$' --export I3.MAT old.csv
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
misused "option '--force' needs --import or --export" --force

# --force replaces an existing file, in either order of the options.
timeout 30 "$program" --force --export I3.MAT old.csv >out 2>err
rc=$?
[ "$rc" -eq 0 ] && [ ! -s err ] || fail "--force --export: exit status $rc: $(cat err)"
[ "$(cat old.csv)" = $'1,0,0\n0,1,0\n0,0,1' ] || fail "--force: old.csv was not replaced"
printf 'old\n' >old.mtx
timeout 30 "$program" --export B.MAT old.mtx --force >out 2>err ||
  fail "--export --force: exit status $?: $(cat err)"
[ "$(head -2 old.mtx)" = "$mm"$'\n2 3' ] || fail "--force: old.mtx was not replaced"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all export cases passed"
