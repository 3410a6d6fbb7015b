#!/usr/bin/env bash
# quelmar --import from outside: the names it writes, the refusals with
# their one line and status 2 and the names it cannot write with status 1
# (leaving no file behind), --force, and a round trip through a session's
# Retrieve and Save.
set -u
program=$(realpath "$1")
data=$(realpath "$2")
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

fresh() {
  rm -rf "$work/run"
  mkdir "$work/run"
  cd "$work/run" || exit 1
  cp "$data"/* .
}

# Arguments, expected file written, first line of standard output.
written() {
  local args=$1 file=$2 line=$3 rc
  fresh
  # shellcheck disable=SC2086  # the arguments are split on purpose
  "$program" $args >out 2>err
  rc=$?
  [ "$rc" = 0 ] || fail "$args: status $rc"
  [ -s err ] && fail "$args: standard error $(cat err)"
  [ "$(head -n 1 out)" = "$line" ] || fail "$args: output $(cat out)"
  [ -f "$file" ] || fail "$args: no $file"
}

written "--import comma.csv" COMMA.MAT "Wrote COMMA.MAT: 2 x 3 matrix from comma.csv"
written "--import comma.csv OTHER.MAT" OTHER.MAT "Wrote OTHER.MAT: 2 x 3 matrix from comma.csv"
written "--force --import tab.tsv" TAB.MAT "Wrote TAB.MAT: 2 x 2 matrix from tab.tsv"
written "--import array.mtx" ARRAY.MAT "Wrote ARRAY.MAT: 2 x 3 matrix from array.mtx"
fresh
"$program" --import header.csv >out 2>&1
[ "$(sed -n 2p out)" = "Column names: height, weight" ] || fail "header: $(cat out)"
cmp -s HEADER.MAT header.MAT || fail "header: HEADER.MAT differs"
"$program" --import row_names.csv >out 2>&1
[ "$(sed -n 2,3p out)" = $'Column names: x, y\nRow names: A1, A 2' ] || fail "row names: $(cat out)"

# Arguments, pattern of the one line on standard error. Status 2 (the
# input or the arguments refused) or 1 (NAME cannot be written) and no new
# file, whatever was there before stays.
refused() { failed_with 2 "$@"; }
unwritable() { failed_with 1 "$@"; }
failed_with() {
  local want=$1 args=$2 pattern=$3 rc
  fresh
  [ -z "${4:-}" ] || eval "$4"  # the folder made unwritable
  ls -A >before
  # shellcheck disable=SC2086
  "$program" $args >out 2>err
  rc=$?
  [ "$rc" = "$want" ] || fail "$args: status $rc, expected $want"
  [ -s out ] && fail "$args: standard output $(cat out)"
  [ "$(wc -l <err)" = 1 ] && grep -Eq "$pattern" err || fail "$args: standard error $(cat err)"
  ls -A >after
  sed -i '/^\(before\|after\|out\|err\)$/d' before after
  cmp -s before after || fail "$args: the folder changed"
}

for err in "$data"/*.err; do
  name=$(basename "$err" .err)
  source=$(cd "$data" && ls "$name".* | grep -v '\.err$')
  refused "--import $source OUT.MAT" "^quelmar: $source: $(sed 's/[][().*+?^$|\\]/\\&/g' "$err")\$"
done
refused "--import missing.csv" '^quelmar: missing\.csv: cannot be read$'
refused "--import comma.csv ABCDEFGHIJKLMNOPQRSTUVWXY.MAT" '^quelmar: ABCDEFGHIJKLMNOPQRSTUVWXY\.MAT: RETRIEVE cannot name this file'
refused "--import comma.csv out.mat" '^quelmar: out\.mat: RETRIEVE cannot name this file'
unwritable "--import comma.csv NOFOLDER/X.MAT" '^quelmar: NOFOLDER/X\.MAT: cannot be written$'
# Root may write into a folder without write permission.
if [ "$(id -u)" -ne 0 ]; then
  unwritable "--import comma.csv SHUT/X.MAT" '^quelmar: SHUT/X\.MAT: cannot be written$' \
    'mkdir SHUT && chmod a-w SHUT'
fi

# --force replaces what is there; without it the old file stays.
fresh
printf 'old\n' >COMMA.MAT
"$program" --import comma.csv 2>err
rc=$?
[ "$rc" = 2 ] || fail "no --force: status $rc"
[ "$(cat err)" = "quelmar: COMMA.MAT: the file exists; --force replaces it" ] ||
  fail "no --force: $(cat err)"
[ "$(cat COMMA.MAT)" = old ] || fail "no --force: COMMA.MAT changed"
"$program" --import comma.csv --force >/dev/null || fail "--force: status $?"
cmp -s COMMA.MAT comma.MAT || fail "--force: COMMA.MAT is not the import"

# Usage errors: --import without its file, two names.
for case in "--import:option '--import' requires an argument" \
            "--import a.csv B.MAT C.MAT:extra operand 'C.MAT'"; do
  fresh
  args=${case%%:*}
  # shellcheck disable=SC2086
  "$program" $args >out 2>err
  rc=$?
  [ "$rc" = 2 ] && [ "$(cat err)" = "quelmar: ${case#*:}"$'\n'"Try 'quelmar --help' for more information." ] ||
    fail "$args: status $rc, $(cat err)"
done

# Round trip: the session retrieves the imported file and saves it again;
# what Save writes is the seven-digit form of the very floats parsed.
fresh
printf 'a;b\n0.1;2.5e-3\n-7;123456.789\n' >r.csv
"$program" --import r.csv >/dev/null || fail "round trip: import"
printf "ret 'R.MAT' a\nsave a 'Y.MAT'\n" | "$program" >/dev/null
expected=$'             2              2\n'
expected+=$' 1.000000000E-01  2.500000000E-03 \n'
expected+=$'-7.000000000E+00  1.234568000E+05 '
[ "$(cat Y.MAT)" = "$expected" ] || fail "round trip: Y.MAT is $(cat Y.MAT)"
[ "$(sed -n 2p R.MAT)" = " 1.000000015E-01  2.499999944E-03 " ] || fail "round trip: R.MAT $(cat R.MAT)"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all import cases passed"
