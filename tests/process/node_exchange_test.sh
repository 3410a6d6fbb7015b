#!/usr/bin/env bash
# --import and --export in the WebAssembly build under node beside the
# native program, on every input of the exchange data: each step's status,
# standard output and standard error, and the files left, byte for byte;
# the matrix file written is the one the data holds beside the input. An
# accepted input is then imported again over its file (refused, then with
# --force) and exported to both formats and to standard output.
set -u
program=$(realpath "$1")
reference=$(realpath "$2")
data=$(realpath "$3")
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Each step's outcome goes to files named after its number.
steps() {  # program input
  local program=$1 input=$2 k=0
  run() {
    k=$((k + 1))
    "$program" "$@" >"out$k" 2>"err$k"
    echo $? >"rc$k"
  }
  run --import "$input" FROM.MAT
  [ -f FROM.MAT ] || return 0
  run --import "$input" FROM.MAT
  run --force --import "$input" FROM.MAT
  run --export FROM.MAT from.csv
  run --export FROM.MAT from.mtx
  run --export FROM.MAT -
}

count=0
for input in "$data"/*.csv "$data"/*.tsv "$data"/*.txt "$data"/*.mtx; do
  name=$(basename "$input")
  for side in mine theirs; do
    rm -rf "${work:?}/$side" && mkdir "$work/$side" && cd "$work/$side" || exit 1
    cp "$input" .
    if [ "$side" = mine ]; then steps "$program" "$name"; else steps "$reference" "$name"; fi
  done
  cd "$work" || exit 1
  diff -r mine theirs >/dev/null || fail "$name: not as the native program: $(diff -r mine theirs | head -20)"
  if [ -f "${input%.*}.MAT" ] && ! cmp -s "${input%.*}.MAT" mine/FROM.MAT; then
    fail "$name: FROM.MAT is not $(basename "${input%.*}.MAT")"
  fi
  count=$((count + 1))
done
[ "$count" -ge 40 ] || fail "only $count inputs in $data"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all $count exchange inputs as the native program"
