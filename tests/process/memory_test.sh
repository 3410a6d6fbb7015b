#!/usr/bin/env bash
# Memory bounded whatever the size of what is read: --import and HELP run
# under an address-space limit (ulimit -v) far below the size of their
# input. Needs the program without sanitizers, which cannot run under one.
set -u
program=$(realpath "$1")
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
limit=32768  # KiB

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the program under the limit: arguments, then standard input.
limited() {
  local input=$1
  shift
  (ulimit -v "$limit" && printf '%b' "$input" | "$program" "$@" >out 2>err)
}

# Without this the limit itself would be at fault, not what is read.
limited 'help com\n'
rc=$?
[ "$rc" = 0 ] && grep -q 'COMPUTING' out || fail "a session needs more than $limit KiB: status $rc"

# Arguments of --import, the one line expected on standard error. Status 2
# (not an abort) and no file written.
refused() {
  local source=$1 line=$2 rc
  rm -f ./*.MAT
  limited '' --import "$source" OUT.MAT
  rc=$?
  [ "$rc" = 2 ] || fail "$source: status $rc"
  [ "$(cat err)" = "quelmar: $source: $line" ] || fail "$source: standard error $(head -c 300 err)"
  [ -e OUT.MAT ] && fail "$source: OUT.MAT written"
}

# 16 MB of one-entry lines: refused at the line that passes the workspace.
yes 1 | head -c 16000000 >ones.csv
refused ones.csv "line 4097: more than the 4096 entries the workspace holds"
# The same entries, one line of them: refused at its first line.
{ yes 1 | head -n 400000 | paste -sd, -; } >wide.csv
refused wide.csv "line 1: more than the 4096 entries the workspace holds"
# A line one character over 1 MiB, given by its number.
{ printf '1\n# note\n'; head -c 1048577 /dev/zero | tr '\0' 1; printf '\n'; } >long.csv
refused long.csv "line 3: the line is longer than 1048576 characters"
{ printf '%%%%MatrixMarket matrix coordinate real general\n2 2 1\n'; yes '1 1 1' | head -n 5000; } >many.mtx
refused many.mtx "line 4099: more than the 4096 entries the workspace holds"

# A matrix among more comment lines than the old whole-file limit let in,
# and a line of exactly 1 MiB (a number with 1048574 zeros), accepted.
{ printf '1,2\n'; yes '# a comment line' | head -n 1100000; printf '3,4\n'; } >commented.csv
limited '' --import commented.csv
rc=$?
[ "$rc" = 0 ] && [ "$(head -n 1 out)" = "Wrote COMMENTED.MAT: 2 x 2 matrix from commented.csv" ] ||
  fail "commented.csv: status $rc, $(cat out err)"
{ printf '1.'; head -c 1048574 /dev/zero | tr '\0' 0; printf '\r\n2\n'; } >exact.csv
limited '' --import exact.csv
rc=$?
[ "$rc" = 0 ] && [ "$(head -n 1 out)" = "Wrote EXACT.MAT: 2 x 1 matrix from exact.csv" ] ||
  fail "exact.csv: status $rc, $(head -c 300 err)"

# A help file with a line of 300 MB (sparse: a hole after its first
# characters) read twice: each HELP shows the line cut at 100 characters,
# and the run goes on to its end.
{
  printf '      COMPUTING -- a section with a long line\n          '
  head -c 150 /dev/zero | tr '\0' x
} >HELPCOM.HLP
truncate -s +300M HELPCOM.HLP
printf '\n          after the long line\n      NEXT SECTION\n' >>HELPCOM.HLP
limited 'help com\nhelp com\n'
rc=$?
[ "$rc" = 0 ] || fail "help: status $rc, $(head -c 300 err)"
cut=$(printf '          %s' "$(head -c 90 /dev/zero | tr '\0' x)")
[ "$(grep -c -x -F -e "$cut" out)" = 2 ] || fail "help: the cut line is not shown twice"
[ "$(grep -c -x -F -e '          after the long line' out)" = 2 ] ||
  fail "help: the section does not go on after the long line"
[ "$(tail -c 10 out)" = "Command: " ] || fail "help: the run did not go on to its end"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all memory cases passed"
