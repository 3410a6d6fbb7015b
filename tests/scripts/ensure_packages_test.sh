#!/usr/bin/env bash
# scripts/ensure-packages against stand-ins for dpkg-query, apt-get and id
# on PATH, so that nothing is installed: whatever it or apt-get prints goes
# to the standard error, as the standard output of scripts/run is the
# program's alone, and the status says whether the packages are there.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bin=$work/bin
mkdir "$bin"
# Installed are the packages named in $STUB_INSTALLED.
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/sh
for pkg; do :; done
case " $STUB_INSTALLED " in
  *" $pkg "*) printf 'install ok installed' ;;
  *) echo "dpkg-query: no packages found matching $pkg" >&2; exit 1 ;;
esac
EOF
# apt-get talks on both streams, as the real one does, and records its
# arguments; it fails when $STUB_APT_FAILS is set.
cat >"$bin/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$STUB_LOG"
echo "Reading package lists... (apt-get $1)"
echo "W: a warning from apt-get $1" >&2
[ -z "${STUB_APT_FAILS:-}" ]
EOF
cat >"$bin/id" <<'EOF'
#!/bin/sh
echo "$STUB_UID"
EOF
chmod +x "$bin"/*

failed=0
# name | uid | installed | apt-get fails | packages asked for | status | apt-get calls
while IFS='|' read -r name uid installed apt_fails asked status calls; do
  : >"$work/log"
  PATH=$bin:$PATH STUB_UID=$uid STUB_INSTALLED=$installed STUB_APT_FAILS=$apt_fails \
    STUB_LOG=$work/log "$root/scripts/ensure-packages" $asked >"$work/out" 2>"$work/err"
  got=$?
  logged=$(paste -sd';' "$work/log")
  problem=
  [ "$got" -eq "$status" ] || problem="status $got, not $status"
  [ -s "$work/out" ] && problem="$problem; wrote to the standard output"
  [ "$logged" = "$calls" ] || problem="$problem; apt-get calls '$logged', not '$calls'"
  if [ -n "$calls" ] && ! grep -q "Reading package lists" "$work/err"; then
    problem="$problem; apt-get's output is not on the standard error"
  fi
  if [ "$uid" != 0 ] && [ -n "$(comm -23 <(printf '%s\n' $asked | sort) \
      <(printf '%s\n' $installed | sort))" ] &&
     ! grep -q "sudo apt-get install -y" "$work/err"; then
    problem="$problem; the command to run is not on the standard error"
  fi
  if [ -n "$problem" ]; then
    echo "$name: ${problem#; }"
    echo "  standard output:"; sed 's/^/    /' "$work/out"
    echo "  standard error:"; sed 's/^/    /' "$work/err"
    failed=1
  fi
done <<'EOF'
all there, as root|0|cmake g++||cmake g++|0|
all there, not root|1000|cmake g++||cmake g++|0|
one missing, as root|0|cmake||cmake tmux|0|apt-get update -q;apt-get install -y -q tmux
two missing, as root, apt-get fails|0||yes|cmake tmux|1|apt-get update -q
one missing, not root|1000|cmake||cmake tmux|1|
EOF
exit "$failed"
