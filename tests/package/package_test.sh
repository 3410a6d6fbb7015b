#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch folder (nothing is
# installed on the machine) and runs the unpacked program from an empty
# folder: it must take its help from the unpacked help files, which are
# changed first so that the built-in copies would answer differently. When
# lintian is installed, it must report no error and no warning.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/package
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" >/dev/null
rm -f "$build"/quelmar_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/quelmar_*.deb)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dpkg-deb -x "$package" "$work/root"
program=$work/root/usr/bin/quelmar
unpacked_help=$work/root/usr/share/quelmar/help
for file in "$root"/help/*.HLP; do
  if ! cmp -s "$file" "$unpacked_help/$(basename "$file")"; then
    echo "the package does not hold $(basename "$file") as in the source tree"
    exit 1
  fi
done
for file in usr/share/man/man1/quelmar.1.gz usr/share/doc/quelmar/copyright \
            usr/share/doc/quelmar/changelog.Debian.gz usr/share/lintian/overrides/quelmar; do
  if [ ! -f "$work/root/$file" ]; then
    echo "the package lacks /$file"
    exit 1
  fi
done

# Help text only the files on disk hold: a marker on every line.
sed -i 's/$/ (unpacked)/' "$unpacked_help"/*.HLP

input='help add
help overview
help
com
quit
'
mkdir "$work/empty" "$work/beside"
cp "$unpacked_help"/*.HLP "$work/beside/"
(cd "$work/empty" && printf '%s' "$input" | "$program" >"$work/unpacked.out")
(cd "$work/beside" && printf '%s' "$input" | "$build/quelmar" >"$work/expected.out")
if ! cmp -s "$work/expected.out" "$work/unpacked.out"; then
  echo "the unpacked program does not show the unpacked help files:"
  diff -u "$work/expected.out" "$work/unpacked.out" | head -40
  exit 1
fi
if [ -n "$(ls -A "$work/empty")" ]; then
  echo "the unpacked program wrote files into an empty folder:"
  ls -A "$work/empty"
  exit 1
fi

if command -v lintian >/dev/null; then
  if ! lintian --fail-on error,warning "$package"; then
    echo "lintian reports errors or warnings on $(basename "$package")"
    exit 1
  fi
fi
echo "package test passed: $(basename "$package")"
