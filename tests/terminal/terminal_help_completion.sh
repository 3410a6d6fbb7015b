#!/usr/bin/env bash
# At a real terminal (a tmux pane), Tab after the word HELP and at Help's
# question completes the words Help takes, command words and the names of
# the help categories, in the case the user started the word in, and not
# the names of matrices.
set -u
. "$(dirname "$0")/tmux_harness.sh"

# The line above the last non-empty one, blanks squeezed: a list of
# completions.
listed() { screen | sed '/^$/d' | tail -n 2 | head -n 1 | tr -s ' '; }
failures=0
expect() {
  if [ "$1" != "$2" ]; then
    echo "expected: $2"; echo "shown:    $1"; failures=$((failures + 1))
  fi
}

question="Enter name of command or category on which you want help <NONE>"
# Listed ambiguous completions at once, so that the list is seen too.
printf 'set show-all-if-ambiguous on\n' >"$work/inputrc"
new_pane -x 90 -y 60 \
  "cd '$work' && TERM=xterm INPUTRC='$work/inputrc' '$program'; sleep 60"
wait_line "Command:"
# A matrix whose name the words could be mistaken for.
keys 'ide 2 dd' Enter
wait_line "Command:"

keys 'help d' Tab
wait_line "Command: help d"
expect "$(listed)" "decimal delete describe diagonalize display dominant"
keys C-u 'help comp' Tab
wait_line "Command: help computing"
keys C-u 'HELP OV' Tab
wait_line "Command: HELP OVERVIEW"
# Only the one word Help reads is completed.
keys 'd' Tab
expect "$(settled)" "Command: HELP OVERVIEW d"
keys C-u

keys 'help' Enter
wait_line "$question"
keys 'o' Tab
wait_line "$question o"
expect "$(listed)" "operating orthonormalize overview"
keys 'p' Tab
wait_line "$question operating"
keys Enter
wait_line "Command:"
if ! screen | grep -q "^ *OPERATING"; then
  echo "the completed category's help was not shown"; screen; failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "help completion passed"
exit "$failures"
