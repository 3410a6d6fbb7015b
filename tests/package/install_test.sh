#!/usr/bin/env bash
# cmake --install of a build for PREFIX into a scratch DESTDIR (nothing is
# installed on the machine): it installs the program, the help files, the
# manual page and the copyright, and nothing that belongs to the Debian
# package alone (its changelog, the lintian override); and the manifest it
# leaves lists every file, so that `xargs rm < install_manifest.txt`
# removes them all.
# Usage: install_test.sh BUILD PREFIX SOURCE
set -u
build=$1
prefix=$2
source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dest=$work/root

if ! DESTDIR=$dest cmake --install "$build" >"$work/log" 2>&1; then
  cat "$work/log"
  echo "cmake --install failed"
  exit 1
fi

failed=0
{
  echo "$prefix/bin/quelmar"
  echo "$prefix/share/man/man1/quelmar.1.gz"
  echo "$prefix/share/doc/quelmar/copyright"
  for file in "$source"/help/*.HLP; do
    echo "$prefix/share/quelmar/help/$(basename "$file")"
  done
} | sort >"$work/wanted"
(cd "$dest" && find . ! -type d | sed 's|^\.||' | sort) >"$work/installed"
if ! cmp -s "$work/wanted" "$work/installed"; then
  echo "cmake --install installed other files than the program's own"
  echo "(< wanted, > installed):"
  diff "$work/wanted" "$work/installed"
  failed=1
fi

# The manifest names the files without DESTDIR: remove them under it.
manifest=$build/install_manifest.txt
if grep -qv "^$prefix/" "$manifest"; then
  echo "the install manifest names files outside $prefix:"
  grep -v "^$prefix/" "$manifest"
  exit 1
fi
sed "s|^|$dest|" "$manifest" | xargs rm
left=$(cd "$dest" && find . ! -type d)
if [ -n "$left" ]; then
  echo "removing the files of the install manifest left:"
  echo "$left"
  failed=1
fi
exit "$failed"
