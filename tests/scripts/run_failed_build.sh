#!/usr/bin/env bash
# scripts/run on a copy of the tree whose program does not compile: it must
# say that it builds, show the compiler's message and end with a non-zero
# status, without starting anything. The numerical sources of the copy are
# left empty so that the build reaches the broken file at once.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tree=$work/tree
mkdir -p "$tree/src/storage"
cp -R "$root/CMakeLists.txt" "$root/cmake" "$root/help" "$root/doc" "$root/packaging" \
  "$root/scripts" "$tree/"
cp "$root/src/storage/built_in_help.hpp" "$tree/src/storage/"
for source in $(grep -o 'src/[a-z0-9_/]*\.cpp' "$root/CMakeLists.txt" | sort -u); do
  mkdir -p "$(dirname "$tree/$source")"
  : >"$tree/$source"
done
echo '#error deliberately broken' >"$tree/src/main.cpp"

"$tree/scripts/run" </dev/null >"$work/out" 2>"$work/err"
status=$?
failed=0
if [ "$status" -eq 0 ]; then
  echo "scripts/run ended with status 0 after a failed build"
  failed=1
fi
if ! grep -q "deliberately broken" "$work/err"; then
  echo "scripts/run did not show the compiler's message"
  failed=1
fi
if ! grep -q "building" "$work/err"; then
  echo "scripts/run did not say that it builds"
  failed=1
fi
if [ -s "$work/out" ]; then
  echo "scripts/run wrote to the standard output:"
  cat "$work/out"
  failed=1
fi
[ "$failed" -eq 0 ] || { echo "its standard error:"; cat "$work/err"; }
exit "$failed"
