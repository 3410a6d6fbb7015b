#!/usr/bin/env bash
# Reports of piped and file input copied to standard error, one line each
# naming the file and line that led to them. Each row gives the arguments,
# the standard input, the expected standard error and the exit status.
# Standard output must be what the files give piped in one after the
# other, each ending its last line: the copies add nothing to it.
set -u
program=$(realpath "$1")
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

printf 'ide 2 a\nfrobnicate j\n' >typo.qm
# The answer on line 4 is wrong, three lines after its command; the
# singular matrix is found while Invert runs, after its last answer.
printf '# make one\nzer\n2\n  Two  \n2\nz\nzer 2 2 s\ninv\ns\nsi\n' >prompt.qm
printf 'bar\n' >b.qm
# Without a line end at its end, the last line is still a line of its own.
printf 'ide 2 a\nfoo' >open.qm
# Only the 80 columns the session reads of a longer line.
long=$(printf 'FroB %075d' 0)
printf '   %s999 \n' "$long" >long.qm

row() {  # arguments stdin expected-stderr status
  local args=$1 input=$2 expected=$3 want=$4 rc arg bail="" files=""
  : >"$work/piped"
  for arg in $args; do
    case $arg in
      --bail) bail=$arg ;;
      -) printf '%s' "$input" >>"$work/piped"; files=yes ;;
      *) sed -e '$a\' "$arg" >>"$work/piped"; files=yes ;;
    esac
  done
  [ -n "$files" ] || printf '%s' "$input" >"$work/piped"
  timeout 30 "$program" $bail <"$work/piped" >"$work/expected" 2>/dev/null
  # shellcheck disable=SC2086
  printf '%s' "$input" | timeout 30 "$program" $args >"$work/out" 2>"$work/err"
  rc=$?
  local name="quelmar $args"
  [ "$rc" -eq "$want" ] || { echo "FAIL: $name: exit status $rc, expected $want"; failures=$((failures + 1)); }
  if ! cmp -s "$work/expected" "$work/out"; then
    echo "FAIL: $name: standard output differs from the piped files (- piped, + actual)"
    diff -u "$work/expected" "$work/out" | tail -n +3
    failures=$((failures + 1))
  fi
  if [ "$(cat "$work/err")" != "$expected" ]; then
    echo "FAIL: $name: standard error differs (- expected, + actual)"
    diff -u <(printf '%s\n' "$expected") "$work/err" | tail -n +3
    failures=$((failures + 1))
  fi
}

row "typo.qm" "" \
    "quelmar: typo.qm:2: Command name is not recognizable. -- frobnicate j" 0
row "prompt.qm" "" \
    "quelmar: prompt.qm:4: A non-negative integer is missing. -- Two
quelmar: prompt.qm:10: The reciprocal condition number is too close to zero. -- si" 0
row "typo.qm b.qm" "" \
    "quelmar: typo.qm:2: Command name is not recognizable. -- frobnicate j
quelmar: b.qm:1: Command name is not recognizable. -- bar" 0
row "open.qm b.qm" "" \
    "quelmar: open.qm:2: Command name is not recognizable. -- foo
quelmar: b.qm:1: Command name is not recognizable. -- bar" 0
row "typo.qm - b.qm" $'\nbaz\n' \
    "quelmar: typo.qm:2: Command name is not recognizable. -- frobnicate j
quelmar: -:2: Command name is not recognizable. -- baz
quelmar: b.qm:1: Command name is not recognizable. -- bar" 0
row "" $'list\nfrobnicate j' \
    "quelmar: -:2: Command name is not recognizable. -- frobnicate j" 0
row "long.qm" "" \
    "quelmar: long.qm:1: Command name is not recognizable. -- ${long:0:77}" 0
row "--bail typo.qm b.qm" "" \
    "quelmar: typo.qm:2: Command name is not recognizable. -- frobnicate j" 1
row "--bail" $'ide 2 a\nlist\n' "" 0

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all report-copy cases passed"
