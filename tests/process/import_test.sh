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

# Arguments, expected file written, first line of standard output, and
# what to prepare (a folder, say).
written() {
  local args=$1 file=$2 line=$3 rc
  fresh
  [ -z "${4:-}" ] || eval "$4"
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
# The default name keeps what a session keeps of a name typed in quotes.
written "--import pores_1.mtx" PORES1.MAT "Wrote PORES1.MAT: 2 x 3 matrix from pores_1.mtx" \
  'cp array.mtx pores_1.mtx'
written "--import abcdefghijklmnopqrst.csv" ABCDEFGHIJKLMNOPQRST.MAT \
  "Wrote ABCDEFGHIJKLMNOPQRST.MAT: 2 x 3 matrix from abcdefghijklmnopqrst.csv" \
  'cp comma.csv abcdefghijklmnopqrst.csv'

# NAME is read as RETRIEVE reads it between quotes: upper-cased, what the
# session drops dropped, .MAT added when it holds no point, folders
# included; the session then retrieves the file by the very NAME.
for case in "mydata:MYDATA.MAT" "out.mat:OUT.MAT" "my_data:MYDATA.MAT" "sub/mydata:SUB/MYDATA.MAT" \
            "x[1]:X(1).MAT" "ABCDEFGHIJKLMNOPQRST:ABCDEFGHIJKLMNOPQRST.MAT"; do
  name=${case%%:*} file=${case#*:}
  written "--import comma.csv $name" "$file" "Wrote $file: 2 x 3 matrix from comma.csv" 'mkdir SUB'
  printf "ret '%s' a\nsave a 'BACK'\n" "$name" | "$program" >/dev/null
  [ "$(head -n 1 BACK.MAT 2>/dev/null)" = "             2              3" ] ||
    fail "ret '$name' does not read $file: $(ls)"
done

# Standard input, a FIFO and a pipe of the shell are read like a file.
fresh
"$program" --import comma.csv REF >/dev/null
for how in stdin redirect fifo process; do
  rm -f FROM.MAT out err
  case $how in
    stdin) cat comma.csv | timeout 10 "$program" --import - FROM >out 2>err; rc=$? ;;
    redirect) timeout 10 "$program" --import - FROM <comma.csv >out 2>err; rc=$? ;;
    fifo)
      rm -f pipe && mkfifo pipe
      (sleep 0.2; timeout 5 sh -c 'cat comma.csv >pipe') &
      timeout 10 "$program" --import pipe FROM >out 2>err
      rc=$?
      wait ;;
    process) timeout 10 "$program" --import <(sleep 0.2; cat comma.csv) FROM >out 2>err; rc=$? ;;
  esac
  case $how in
    stdin | redirect) from="standard input" ;;
    fifo) from=pipe ;;
    process) from=/dev/fd/$(sed -n 's|.* from /dev/fd/\([0-9][0-9]*\)$|\1|p' out) ;;
  esac
  [ "$rc" = 0 ] && [ ! -s err ] && [ "$(cat out)" = "Wrote FROM.MAT: 2 x 3 matrix from $from" ] ||
    fail "$how: status $rc, $(cat out err)"
  cmp -s FROM.MAT REF.MAT || fail "$how: FROM.MAT is not the import of the file"
done

# A stop signal ends the job while it waits on a FIFO or a pipe that
# nothing is written to: no file, the status of the signal.
stopped() {
  local job=$1 what=$2 k rc
  sleep 0.5
  kill -TERM "$job" 2>/dev/null
  for k in $(seq 50); do
    kill -0 "$job" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$job" 2>/dev/null; then
    kill -KILL "$job"
    fail "$what: still running after SIGTERM"
  fi
  wait "$job"
  rc=$?
  [ "$rc" = 143 ] && [ ! -e WAIT.MAT ] || fail "$what: status $rc, $(cat err)"
}
fresh
mkfifo pipe PIPE.MAT
"$program" --import pipe WAIT 2>err &
stopped $! "stop on a FIFO"
# Open for reading and writing, the FIFO never ends: standard input waits.
exec 5<>pipe
"$program" --import - WAIT <&5 2>err &
stopped $! "stop on standard input"
exec 5>&-
# The session's Retrieve still refuses a FIFO rather than wait on it.
printf "ret 'pipe' a\n" | timeout 10 "$program" >out 2>&1
rc=$?
[ "$rc" = 0 ] && grep -q 'permission to get data from this file' out || fail "ret of a FIFO: status $rc, $(cat out)"

# More than half the pool's entries: written, with a warning; half is not.
for case in "683 3 2049 warned" "1024 2 2048 quiet"; do
  read -r rows cols entries how <<<"$case"
  fresh
  awk -v r="$rows" -v c="$cols" 'BEGIN { for (i = 1; i <= r; i++) {
    for (j = 1; j < c; j++) printf "%d,", i; print j } }' >big.csv
  "$program" --import big.csv >out 2>err
  rc=$?
  [ "$rc" = 0 ] && [ "$(cat out)" = "Wrote BIG.MAT: $rows x $cols matrix from big.csv" ] ||
    fail "$entries entries: status $rc, $(cat out)"
  if [ "$how" = warned ]; then
    [ "$(wc -l <err)" = 1 ] &&
      grep -Eq "^quelmar: warning: BIG\.MAT holds $entries entries, .*may not find room for their copies\$" err ||
      fail "$entries entries: standard error $(cat err)"
  else
    [ -s err ] && fail "$entries entries: standard error $(cat err)"
  fi
done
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
refused "--import comma.csv ABCDEFGHIJKLMNOPQRSTUVWXY.MAT" '^quelmar: ABCDEFGHIJKLMNOPQRSTUVWXY\.MAT: over the 24 characters of a file name$'
refused "--import comma.csv ABCDEFGHIJKLMNOPQRSTU" '^quelmar: ABCDEFGHIJKLMNOPQRSTU\.MAT: over the 24 characters of a file name$'
refused "--import comma.csv __" '^quelmar: __: names no file RETRIEVE can open$'
refused "--import comma.csv A'B" "^quelmar: A'B: a quote would end the name typed to RETRIEVE\$"
refused "--import abcdefghijklmnopqrstu.csv" \
  '^quelmar: ABCDEFGHIJKLMNOPQRSTU\.MAT: over the 24 characters of a file name; give a NAME: quelmar --import FILE NAME$' \
  'cp comma.csv abcdefghijklmnopqrstu.csv'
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
[ "$(cat err)" = "quelmar: COMMA.MAT exists; --force replaces it" ] ||
  fail "no --force: $(cat err)"
[ "$(cat COMMA.MAT)" = old ] || fail "no --force: COMMA.MAT changed"
"$program" --import comma.csv --force >/dev/null || fail "--force: status $?"
cmp -s COMMA.MAT comma.MAT || fail "--force: COMMA.MAT is not the import"

# Usage errors: --import without its file, two names.
for case in "--import:option '--import' requires an argument" \
            "--import a.csv B.MAT C.MAT:extra operand 'C.MAT'" \
            "--import -:option '--import' requires a NAME when FILE is '-'"; do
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
