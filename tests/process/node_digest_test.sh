#!/usr/bin/env bash
# The numerics of the WebAssembly build under node, bit for bit those of
# the native program: the digests of everything the numerical routines
# compute on random inputs (every job at many orders) must agree, although
# natively the fused sums and the kernels at the processor's width run and
# under node the wide sums and WebAssembly's 128-bit kernels (or, with
# QUELMAR_VECTOR_WIDTH=scalar, the scalar paths in both).
set -u
native=$(realpath "$1")
script=$2
if [ ! -f "$script" ]; then
  echo "no $script (scripts/test builds it)"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$native" >"$work/native" || { echo "the native digest failed"; exit 1; }
node --no-experimental-fetch "$script" >"$work/node" || { echo "the node digest failed"; exit 1; }
lines=$(wc -l <"$work/native")
if [ "$lines" -lt 100 ]; then
  echo "the native digest has only $lines lines"
  exit 1
fi
if ! diff "$work/native" "$work/node"; then
  echo "the digests differ (< native, > node)"
  exit 1
fi
echo "$lines job/order digests agree"
