#!/usr/bin/env bash
# Runs one transcript test: NAME.in is fed to the program as typed input in
# a fresh temporary folder, and its output must equal NAME.out byte for
# byte. Optional: NAME.files/ is copied into the folder first; every file
# in NAME.expect/ must afterwards be in the folder with exactly that
# content. Standard error must equal NAME.err where there is one; without
# it, it must hold exactly the report lines ("quelmar: -:LINE: MESSAGE")
# that copy the reports of the output, one for each, in their order. A
# mismatch prints a diff with blanks shown as "·" and line ends as "$".
set -u
program=$(realpath "$1")
input=$(realpath "$2")
base=${input%.in}
expected=$base.out

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -d "$base.files" ]; then
  cp -R "$base.files/." "$work/"
fi

visible() { cat -vet "$1" | sed 's/ /·/g'; }

status=0
(cd "$work" && timeout 60 "$program" <"$input" >"$work/.actual" 2>"$work/.stderr")
rc=$?
if [ $rc -ne 0 ]; then
  echo "exit status $rc (expected 0)"
  status=1
fi
if [ -f "$base.err" ]; then
  if ! cmp -s "$base.err" "$work/.stderr"; then
    echo "standard error differs from $(basename "$base.err") (- expected, + actual):"
    diff -u <(visible "$base.err") <(visible "$work/.stderr") | tail -n +3
    status=1
  fi
else
  reported() { sed -nE 's/^(Error|Command canceled) : //p' "$work/.actual"; }
  copied() { sed -E 's/^quelmar: -:[0-9]+: //; s/ -- .*$//' "$work/.stderr"; }
  if grep -qvE '^quelmar: -:[0-9]+: ' "$work/.stderr" ||
     ! cmp -s <(reported) <(copied); then
    echo "standard error is not one report line for each report:"
    cat "$work/.stderr"
    status=1
  fi
fi
if ! cmp -s "$expected" "$work/.actual"; then
  echo "output differs from $(basename "$expected") (- expected, + actual):"
  diff -u <(visible "$expected") <(visible "$work/.actual") | tail -n +3
  status=1
fi
if [ -d "$base.expect" ]; then
  while IFS= read -r -d '' file; do
    rel=${file#"$base.expect/"}
    if [ ! -f "$work/$rel" ]; then
      echo "file $rel was not written"
      status=1
    elif ! cmp -s "$file" "$work/$rel"; then
      echo "file $rel differs (- expected, + actual):"
      diff -u <(visible "$file") <(visible "$work/$rel") | tail -n +3
      status=1
    fi
  done < <(find "$base.expect" -type f -print0)
fi
exit $status
