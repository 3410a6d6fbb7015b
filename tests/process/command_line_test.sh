#!/usr/bin/env bash
# The program's arguments and exit statuses. Each row gives the arguments,
# the standard input, the expected standard output, the exact standard
# error (without its last newline; empty for none) and the exit status.
# Expected output "~RE" is a pattern the output must match; "=TEXT" is the
# output of TEXT piped in without arguments, so that files and --bail are
# held to exactly what a pipe gives.
set -u
program=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

usage='^usage: quelmar \[--bail\] '
zer=$'zer 2 z2\nide 2 a\nlist\nwid 40\ndis a\nhei 30\nlist\n'
# A usage error: what is wrong, and where to look.
misuse() { printf 'quelmar: %s\n%s' "$1" "Try 'quelmar --help' for more information."; }

fresh() {
  rm -rf "$work/run"
  mkdir "$work/run"
  cd "$work/run" || exit 1
  printf 'ide 2 a\n' >a.cmd
  printf 'list\n' >b.cmd
  printf '%s' "$zer" >zer.cmd
  printf '1,2\n3,4\n' >m.csv
  printf '1 2 5 6\n' >X.MAT
  ln -s loop.cmd loop.cmd
  # A help file that cannot be opened gives a report of its own.
  mkdir HELPINF.HLP
}

row() {  # arguments input expected-stdout expected-stderr status
  local args=$1 input=$2 expected=$3 errors=$4 want=$5 rc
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
  [ "$rc" -eq "$want" ] || fail "$name: exit status $rc, expected $want"
  if [ "${expected:0:1}" = "~" ]; then
    grep -qE "${expected#\~}" "$work/out" || fail "$name: output does not match ${expected#\~}"
  elif ! cmp -s "$work/expected" "$work/out"; then
    fail "$name: output differs (- expected, + actual)"
    diff -u "$work/expected" "$work/out" | tail -n +3
  fi
  if [ -z "$errors" ]; then
    [ ! -s "$work/err" ] || fail "$name: standard error: $(cat "$work/err")"
  else
    printf '%s\n' "$errors" >"$work/expected-err"
    cmp -s "$work/expected-err" "$work/err" ||
      fail "$name: standard error is not what it should be:" $'\n'"$(cat "$work/err")"
  fi
}

# Options: short and long forms, a value after "=" or in the next
# argument, "--" ending the options, the first of --help and --version
# deciding.
row "--help"           ""          "~$usage"              ""      0
row "-h"               ""          "~$usage"              ""      0
row "--help --bogus"   ""          "~$usage"              ""      0
row "--version"        ""          $'quelmar 1.0.0\n'     ""      0
row "-V"               ""          $'quelmar 1.0.0\n'     ""      0
row "--import m.csv"   ""          "~^Wrote M\.MAT: 2 x 2 " ""    0
row "--import=m.csv"   ""          "~^Wrote M\.MAT: 2 x 2 " ""    0
row "--import=m.csv N.MAT" ""      "~^Wrote N\.MAT: 2 x 2 " ""    0
row "N.MAT --import=m.csv --force" "" "~^Wrote N\.MAT: 2 x 2 " "" 0
row "--export=X.MAT x.csv" ""      "~x\.csv"              ""      0
row "-- --bogus"       ""          ""    "quelmar: --bogus: No such file or directory" 2
# Usage errors: two lines on standard error, status 2, nothing run.
row "--frobnicate"     $'ide 2 a\n' "" "$(misuse "unrecognized option '--frobnicate'")" 2
row "--bogus=1"        ""          ""    "$(misuse "unrecognized option '--bogus=1'")" 2
row "-x a.cmd"         ""          ""    "$(misuse "invalid option -- 'x'")" 2
row "--help=all"       ""          ""    "$(misuse "option '--help' doesn't allow an argument")" 2
row "--import"         ""          ""    "$(misuse "option '--import' requires an argument")" 2
row "--export"         ""          ""    "$(misuse "option '--export' requires two arguments")" 2
row "--export X.MAT"   ""          ""    "$(misuse "option '--export' requires two arguments")" 2
row "--export=X.MAT"   ""          ""    "$(misuse "option '--export' requires two arguments")" 2
row "--import a.csv --import b.csv" "" "" "$(misuse "option '--import' may be given only once")" 2
row "--force a.cmd"    ""          ""    "$(misuse "option '--force' needs --import or --export")" 2
row "--export X.MAT x.csv a.cmd" "" ""   "$(misuse "extra operand 'a.cmd'")" 2
row "--import m.csv A.MAT B.MAT" "" ""   "$(misuse "extra operand 'B.MAT'")" 2
row "--import m.csv --export X.MAT x.csv" "" "" \
    "$(misuse "options '--import' and '--export' cannot be combined")" 2
# Files: read in turn, "-" being standard input; none runs unless all can
# be read, and the first that cannot is named with the reason.
row "a.cmd b.cmd"      "wid 40"$'\n' $'=ide 2 a\nlist\n'  ""      0
row "a.cmd - b.cmd"    "ide 3 c"$'\n' $'=ide 2 a\nide 3 c\nlist\n' "" 0
row "-- a.cmd"         ""          $'=ide 2 a\n'          ""      0
row "missing.cmd"      ""          ""    "quelmar: missing.cmd: No such file or directory" 2
row "a.cmd missing.cmd" ""         ""    "quelmar: missing.cmd: No such file or directory" 2
row "a.cmd . missing.cmd" ""       ""    "quelmar: .: Is a directory"                      2
row "a.cmd/b.cmd"      ""          ""    "quelmar: a.cmd/b.cmd: Not a directory"           2
row "loop.cmd"         ""          ""    "quelmar: loop.cmd: Too many levels of symbolic links" 2
if [ "$(id -u)" -ne 0 ]; then
  # Root reads any file, so the mode must be cut on the file itself.
  fresh
  chmod a-r a.cmd
  timeout 30 "$program" a.cmd >out 2>err
  rc=$?
  [ "$rc" -eq 2 ] && [ ! -s out ] &&
    [ "$(cat err)" = "quelmar: a.cmd: Permission denied" ] ||
    fail "a file without read permission: status $rc, $(cat err)"
fi
# --bail: the run ends at the first report as if the input ended there,
# with status 1, and the report's copy on standard error names its line;
# without a report nothing changes.
row "--bail"           "$zer"      $'=zer 2 z2\n'         'quelmar: -:1: A non-negative integer is missing. -- zer 2 z2' 1
row "--bail zer.cmd"   ""          $'=zer 2 z2\n'         'quelmar: zer.cmd:1: A non-negative integer is missing. -- zer 2 z2' 1
row "--bail"           $'ide 2\nort 0 i2\nappend i2 i2ort\nlist\n' \
                       $'=ide 2\nort 0 i2\nappend i2 i2ort\n' \
                       'quelmar: -:3: A matrix without rows or columns cannot be put in group storage. -- append i2 i2ort' 1
row "--bail"           $'help\nlist\nlist\n' $'=help\nlist\n' \
                       'quelmar: -:2: The help file HELPINF.HLP cannot be opened. -- list' 1
row "--bail"           $'ide 2 a\nlist\n' $'=ide 2 a\nlist\n' ""  0


# --help describes every option, -h shows the same; the README's usage
# block is --help's usage lines and options as they stand, and the manual
# page's SYNOPSIS and OPTIONS name every option too.
fresh
timeout 30 "$program" --help >help.txt 2>&1
timeout 30 "$program" -h 2>&1 | cmp -s help.txt - || fail "-h shows another text than --help"
options=(--bail --import --export --format --force -h --help -V --version --)
for option in "${options[@]}"; do
  grep -qE -- "^  +(-[a-zA-Z], )?$option( |$)" help.txt ||
    grep -qE -- "^  +$option, " help.txt || fail "--help does not describe $option"
done
# The paragraphs of --help: the usage lines first, the options third.
awk -v RS= 'NR == 1 || NR == 3 { printf "%s%s\n", sep, $0; sep = "\n" }' help.txt >help-usage.txt
awk '/^## The command line and scripts/ { on = 1; next }
     on && /^[^ ]/ && seen { exit }
     on && /^    / { printf "%s%s\n", blank, substr($0, 5); seen = 1; blank = ""; next }
     on && seen { blank = blank "\n" }' "$root/README.md" >readme-usage.txt
cmp -s help-usage.txt readme-usage.txt || {
  fail "the README's usage block is not --help's usage and options (- --help, + README)"
  diff -u help-usage.txt readme-usage.txt | tail -n +3
}
man_section() { awk -v s="$1" '/^\.SH / { on = ($2 == s); next } on' "$root/doc/quelmar.1"; }
for section in SYNOPSIS OPTIONS; do
  for option in "${options[@]}"; do
    [ "$option" = -- ] && [ $section = SYNOPSIS ] && continue
    man_section $section | sed 's/\\-/-/g; s/\\f[BIRP]//g' | grep -qE -- "(^|[^-a-z])$option([^-a-z]|$)" ||
      fail "the manual page's $section does not name $option"
  done
done
if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all command-line cases passed"
