#!/usr/bin/env bash
# Runs one transcript test: NAME.in is fed to the program as typed input in
# a fresh temporary folder, and its output must equal NAME.out byte for
# byte. Optional: NAME.files/ is copied into the folder first; every file
# in NAME.expect/ must afterwards be in the folder with exactly that
# content. Standard error must equal NAME.err where there is one; without
# it, it must hold exactly the report lines ("quelmar: -:LINE: MESSAGE")
# that copy the reports of the output, one for each, in their order. A
# mismatch prints a diff with blanks shown as "·" and line ends as "$".
# With a third argument, a reference program (the native one, for the
# WebAssembly build) is run on the same input in a folder of its own: both
# must end with the same status, and their folders must hold the same
# files with the same contents and access rights, standard output and
# standard error included.
set -u
if [ ! -x "$1" ]; then
  echo "no program $1 (scripts/test builds it)"
  exit 1
fi
program=$(realpath "$1")
input=$(realpath "$2")
reference=${3:+$(realpath "$3")}
base=${input%.in}
expected=$base.out

work=$(mktemp -d)
mine=$work/run
theirs=$work/reference
mkdir -m 700 "$mine" "$theirs"
trap 'rm -rf "$work"' EXIT

for folder in "$mine" "$theirs"; do
  if [ -d "$base.files" ]; then
    cp -R "$base.files/." "$folder/"
  fi
done

visible() { cat -vet "$1" | sed 's/ /·/g'; }

status=0
(cd "$mine" && timeout 60 "$program" <"$input" >"$mine/.actual" 2>"$mine/.stderr")
rc=$?
if [ $rc -ne 0 ]; then
  echo "exit status $rc (expected 0)"
  status=1
fi
if [ -f "$base.err" ]; then
  if ! cmp -s "$base.err" "$mine/.stderr"; then
    echo "standard error differs from $(basename "$base.err") (- expected, + actual):"
    diff -u <(visible "$base.err") <(visible "$mine/.stderr") | tail -n +3
    status=1
  fi
else
  reported() { sed -nE 's/^(Error|Command canceled) : //p' "$mine/.actual"; }
  copied() { sed -E 's/^quelmar: -:[0-9]+: //; s/ -- .*$//' "$mine/.stderr"; }
  if grep -qvE '^quelmar: -:[0-9]+: ' "$mine/.stderr" ||
     ! cmp -s <(reported) <(copied); then
    echo "standard error is not one report line for each report:"
    cat "$mine/.stderr"
    status=1
  fi
fi
if ! cmp -s "$expected" "$mine/.actual"; then
  echo "output differs from $(basename "$expected") (- expected, + actual):"
  diff -u <(visible "$expected") <(visible "$mine/.actual") | tail -n +3
  status=1
fi
if [ -d "$base.expect" ]; then
  while IFS= read -r -d '' file; do
    rel=${file#"$base.expect/"}
    if [ ! -f "$mine/$rel" ]; then
      echo "file $rel was not written"
      status=1
    elif ! cmp -s "$file" "$mine/$rel"; then
      echo "file $rel differs (- expected, + actual):"
      diff -u <(visible "$file") <(visible "$mine/$rel") | tail -n +3
      status=1
    fi
  done < <(find "$base.expect" -type f -print0)
fi
if [ -n "$reference" ]; then
  (cd "$theirs" && timeout 60 "$reference" <"$input" >"$theirs/.actual" 2>"$theirs/.stderr")
  referenceRc=$?
  if [ $referenceRc -ne $rc ]; then
    echo "exit status $rc, the reference program's $referenceRc"
    status=1
  fi
  listing() { (cd "$1" && find . -mindepth 1 -printf '%P %y %m\n' | LC_ALL=C sort); }
  if ! cmp -s <(listing "$mine") <(listing "$theirs"); then
    echo "the files and their rights differ from the reference program's (- reference, + this one):"
    diff -u <(listing "$theirs") <(listing "$mine") | tail -n +3
    status=1
  else
    while IFS= read -r -d '' file; do
      rel=${file#"$theirs/"}
      if ! cmp -s "$file" "$mine/$rel"; then
        echo "file $rel differs from the reference program's (- reference, + this one):"
        diff -u <(visible "$file") <(visible "$mine/$rel") | tail -n +3
        status=1
      fi
    done < <(find "$theirs" -type f -print0)
  fi
fi
exit $status
