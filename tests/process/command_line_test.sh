#!/usr/bin/env bash
# The program's arguments and exit statuses. Each row gives the arguments,
# the standard input, the expected standard output, what standard error
# must be (empty, or exactly one line matching a pattern) and the exit
# status. Expected output "~RE" is a pattern the output must match;
# "=TEXT" is the output of TEXT piped in without arguments, so that files
# and --bail are held to exactly what a pipe gives.
set -u
program=$(realpath "$1")
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

usage='^usage: quelmar \[--bail\] \[--help\] \[--version\] \[FILE\.\.\.\]$'
zer=$'zer 2 z2\nide 2 a\nlist\nwid 40\ndis a\nhei 30\nlist\n'

fresh() {
  rm -rf "$work/run"
  mkdir "$work/run"
  cd "$work/run" || exit 1
  printf 'ide 2 a\n' >a.cmd
  printf 'list\n' >b.cmd
  printf '%s' "$zer" >zer.cmd
  # A help file that cannot be opened gives a report of its own.
  mkdir HELPINF.HLP
}

row() {  # arguments input expected-stdout stderr-pattern status
  local args=$1 input=$2 expected=$3 pattern=$4 want=$5 rc
  fresh
  case $expected in
    =*) printf '%s' "${expected#=}" | timeout 30 "$program" >"$work/expected" 2>/dev/null ;;
    ~*) : ;;
    *) printf '%s' "$expected" >"$work/expected" ;;
  esac
  fresh
  # shellcheck disable=SC2086  # the arguments are split on purpose
  printf '%s' "$input" | timeout 30 "$program" $args >"$work/out" 2>"$work/err"
  rc=$?
  local name="quelmar $args"
  [ "$rc" -eq "$want" ] || { echo "FAIL: $name: exit status $rc, expected $want"; failures=$((failures + 1)); }
  if [ "${expected:0:1}" = "~" ]; then
    grep -qE "${expected#\~}" "$work/out" ||
      { echo "FAIL: $name: output does not match ${expected#\~}"; failures=$((failures + 1)); }
  elif ! cmp -s "$work/expected" "$work/out"; then
    echo "FAIL: $name: output differs (- expected, + actual)"
    diff -u "$work/expected" "$work/out" | tail -n +3
    failures=$((failures + 1))
  fi
  if [ -z "$pattern" ]; then
    [ ! -s "$work/err" ] || { echo "FAIL: $name: standard error: $(cat "$work/err")"; failures=$((failures + 1)); }
  elif [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -qE "$pattern" "$work/err"; then
    echo "FAIL: $name: standard error is not one line matching $pattern: $(cat "$work/err")"
    failures=$((failures + 1))
  fi
}

# Options.
row "--help"           ""          "~$usage"              ""      0
row "--version"        ""          $'quelmar 1.0.0\n'     ""      0
row "--frobnicate"     "ide 2 a"$'\n' ""                  "$usage" 2
row "-x a.cmd"         ""          ""                     "$usage" 2
# Files: read in turn, "-" being standard input; none runs unless all can
# be read.
row "a.cmd b.cmd"      "wid 40"$'\n' $'=ide 2 a\nlist\n'  ""      0
row "a.cmd - b.cmd"    "ide 3 c"$'\n' $'=ide 2 a\nide 3 c\nlist\n' "" 0
row "-- a.cmd"         ""          $'=ide 2 a\n'          ""      0
row "missing.cmd"      ""          ""                     "$usage" 2
row "a.cmd missing.cmd" ""         ""                     "$usage" 2
row "."                ""          ""                     "$usage" 2
# --bail: the run ends at the first report as if the input ended there,
# with status 1, and the report's copy on standard error names its line;
# without a report nothing changes.
row "--bail"           "$zer"      $'=zer 2 z2\n'         '^quelmar: -:1: A non-negative integer is missing\. -- zer 2 z2$' 1
row "--bail zer.cmd"   ""          $'=zer 2 z2\n'         '^quelmar: zer\.cmd:1: A non-negative integer is missing\. -- zer 2 z2$' 1
row "--bail"           $'ide 2\nort 0 i2\nappend i2 i2ort\nlist\n' \
                       $'=ide 2\nort 0 i2\nappend i2 i2ort\n' \
                       '^quelmar: -:3: A matrix without rows or columns cannot be put in group storage\. -- append i2 i2ort$' 1
row "--bail"           $'help\nlist\nlist\n' $'=help\nlist\n' \
                       '^quelmar: -:2: The help file HELPINF\.HLP cannot be opened\. -- list$' 1
row "--bail"           $'ide 2 a\nlist\n' $'=ide 2 a\nlist\n' ""  0

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all command-line cases passed"
