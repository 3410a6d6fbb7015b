#!/usr/bin/env bash
# Writers of one file at once, from outside: six --import (and six
# --export) without --force started together on one new file, of which
# exactly one creates it and the others are refused as for a file that
# exists; and what a killed writer leaves behind, which the next write to
# the same file removes unless a live process holds it. With
# --without-locks (the WebAssembly build, whose library only pretends to
# lock and so keeps every leftover) the races alone.
set -u
program=$(realpath "$1")
locks=yes
[ "${2:-}" = --without-locks ] && locks=no
failures=0
work=$(mktemp -d)
holder=
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

fresh() {
  rm -rf "$work/run"
  mkdir "$work/run"
  cd "$work/run" || exit 1
}

# Six sources, each a 60 x 60 matrix of its own values (a file that takes
# a moment to write), imported once alone as REFk.MAT and exported as
# REFk.csv: what the winner of a race must have written.
sources() {
  local k
  for k in 1 2 3 4 5 6; do
    awk -v k="$k" 'BEGIN { for (i = 1; i <= 60; i++) { s = "";
      for (j = 1; j <= 60; j++) s = s (j > 1 ? "," : "") (k * 1000 + i + j / 64);
      print s } }' >"src$k.csv"
    "$program" --import "src$k.csv" "REF$k.MAT" >/dev/null || fail "import of src$k.csv"
    "$program" --export "REF$k.MAT" "REF$k.csv" >/dev/null || fail "export of REF$k.MAT"
  done
}

# race KIND TARGET REFEXT REFUSAL WORDS...: six writers, writer k running
# `quelmar WORDS...` with K in the words replaced by k, all released at
# once by a FIFO; exactly one ends with 0 and writes TARGET equal to its
# REFk.REFEXT, the five others end with 2 and the exists refusal (a line
# matching the pattern REFUSAL), and no hidden file stays.
race() {
  local kind=$1 target=$2 ext=$3 refusal=$4 k winners=0 winner=
  shift 4
  rm -f "$target" go rc* out* err*
  mkfifo go
  for k in 1 2 3 4 5 6; do
    # Opening the FIFO for reading waits for the writer opened below.
    (
      exec 3<go
      "$program" "${@//K/$k}" >"out$k" 2>"err$k"
      echo $? >"rc$k"
    ) &
  done
  sleep 0.3
  exec 4>go
  wait
  exec 4>&-
  for k in 1 2 3 4 5 6; do
    case $(cat "rc$k") in
      0) winners=$((winners + 1)) winner=$k ;;
      2) [ "$(wc -l <"err$k")" = 1 ] && grep -q "$refusal" "err$k" ||
           fail "$kind: writer $k: $(cat "err$k")" ;;
      *) fail "$kind: writer $k: status $(cat "rc$k") $(cat "err$k")" ;;
    esac
  done
  [ "$winners" = 1 ] || fail "$kind: $winners writers succeeded"
  [ -n "$winner" ] && ! cmp -s "$target" "REF$winner.$ext" &&
    fail "$kind: $target is not what writer $winner wrote"
  ls -A | grep -q '^\.' && fail "$kind: left $(ls -A | grep '^\.')"
}

fresh
sources
for round in 1 2 3; do
  race "import, round $round" NEW.MAT MAT '^quelmar: NEW\.MAT exists; --force replaces it$' --import srcK.csv NEW.MAT
  race "export, round $round" new.csv csv '^quelmar: new\.csv exists; --force replaces it$' \
    --export REFK.MAT new.csv
done

if [ "$locks" = no ]; then
  if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "all races passed (no leftovers collected without locks)"
  exit 0
fi

# A killed writer leaves its complete file under a hidden name, unlocked.
# The next Save to the same name removes it; one that a live process holds
# locked stays, and so do other names that only look alike.
fresh
printf '             1              1\n 1.000000E+00 \n' >OLD
for name in .A.MAT.tmp4242-7 .A.MAT.tmp4243-1 .A.MAT.tmp4244-2 .A.MAT.tmpnotes \
  .B.MAT.tmp4242-8; do
  cp OLD "$name"
done
# The lock is on the file's open description, which sleep inherits.
(
  exec 5<.A.MAT.tmp4244-2
  flock 5
  exec sleep 60
) >/dev/null 2>&1 &
holder=$!
for _ in $(seq 50); do
  flock -n .A.MAT.tmp4244-2 true || break
  sleep 0.1
done
printf "identity 2 a\nsave a 'A.MAT'\n" | "$program" >out 2>&1 || fail "save: $(cat out)"
[ "$(head -n 1 A.MAT)" = "             2              2" ] || fail "save: A.MAT is $(cat A.MAT)"
left=$(ls -A | grep '^\.' | tr '\n' ' ')
[ "$left" = ".A.MAT.tmp4244-2 .A.MAT.tmpnotes .B.MAT.tmp4242-8 " ] ||
  fail "after the save the hidden files are: $left"
kill "$holder"
wait "$holder" 2>/dev/null
holder=
# Once nobody holds it, the next write collects it too.
printf "identity 3 a\nsave a 'A.MAT'\n" | "$program" >out 2>&1 || fail "second save: $(cat out)"
left=$(ls -A | grep '^\.' | tr '\n' ' ')
[ "$left" = ".A.MAT.tmpnotes .B.MAT.tmp4242-8 " ] ||
  fail "after the second save the hidden files are: $left"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all writer cases passed"
