#!/usr/bin/env bash
# The harness itself: a process of a test's tmux server that outlives the
# pane fails the test and is killed, a program still running at the end
# is ended in good order, and wait_for waits for a prompt that comes after
# the keys rather than the line that echoes them.
set -u
harness="$(dirname "$0")/tmux_harness.sh"
program=$1
outer=$(mktemp -d)
trap 'rm -rf "$outer"' EXIT
failures=0
fail() { echo "$1"; cat "$outer/err"; failures=$((failures + 1)); }

# A test of the harness's own, in a subshell, its folders under $outer:
# its status, its standard error in $outer/err.
run() { (export TMPDIR="$outer"; . "$harness" "$program"; "$@") 2>"$outer/err"; }
# The processes a test run left, by the mark the harness gives them.
left() { grep -lzE "^QUELMAR_TMUX_HARNESS=$outer/" /proc/[0-9]*/environ 2>/dev/null; }

# A shell and a sleep that ignore the hangup that ends the pane.
survivor() {
  new_pane "trap '' HUP TERM; echo ready; exec sleep 300"
  wait_screen ready
}
if run survivor; then fail "a process left running did not fail the test"; fi
grep -q "left running" "$outer/err" || fail "the process left running was not named"
[ -z "$(left)" ] || fail "the process left running was not ended"

# The program at its prompt when the test ends: ended, and nothing left.
running() {
  new_pane "'$program'"
  wait_for "Command:"
}
run running || fail "a program running at the end failed the test"
[ -z "$(left)" ] || fail "the program running at the end was left"

# A slow prompt: the echoed line holds the prompt's text long before the
# next prompt comes.
slow_prompt() {
  new_pane "printf 'Command: '; read -r x; sleep 0.5; printf 'Command: '; read -r x"
  wait_for "Command:"
  keys 'list' Enter
  wait_for "Command:"
  [ "$(screen | grep -c '^Command:')" -eq 2 ] || { echo "wait_for came back early" >&2; exit 1; }
}
run slow_prompt || fail "wait_for did not wait for the prompt after the keys"

[ "$failures" -eq 0 ] && echo "harness passed"
exit "$failures"
