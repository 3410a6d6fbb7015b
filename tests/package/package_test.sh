#!/usr/bin/env bash
# Builds the Debian package, installs it (as root; otherwise unpacks it into
# a scratch root), and runs the installed program from an empty folder: its
# help must be the same as that of the built program run beside the help
# files of the source tree.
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
installed=""
cleanup() {
  if [ -n "$installed" ]; then
    apt-get remove -y -q -o DPkg::Lock::Timeout=600 quelmar >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get install -y -q -o DPkg::Lock::Timeout=600 "$package" >/dev/null 2>&1
  installed=yes
  program=/usr/bin/quelmar
  test -f /usr/share/man/man1/quelmar.1
else
  dpkg-deb -x "$package" "$work/root"
  program=$work/root/usr/bin/quelmar
fi

input='help add
help overview
help
com
quit
'
mkdir "$work/empty" "$work/beside"
cp "$root"/help/*.HLP "$work/beside/"
(cd "$work/empty" && printf '%s' "$input" | "$program" >"$work/installed.out")
(cd "$work/beside" && printf '%s' "$input" | "$build/quelmar" >"$work/expected.out")
if ! cmp -s "$work/expected.out" "$work/installed.out"; then
  echo "the installed program's help differs:"
  diff -u "$work/expected.out" "$work/installed.out" | head -40
  exit 1
fi
if [ -n "$(ls -A "$work/empty")" ]; then
  echo "the installed program wrote files into an empty folder:"
  ls -A "$work/empty"
  exit 1
fi
echo "package test passed: $(basename "$package")"
