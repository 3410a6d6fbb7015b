#!/usr/bin/env bash
# Runs the program at a real terminal (a tmux pane), types into it with
# send-keys and compares the screen with terminal_session.screen: line
# editing with the arrow keys, a line recalled from the history, Tab
# completion of a command word and of a matrix name, Ctrl-C abandoning a
# line without ending the program, error carets under the typed text, and
# Ctrl-D at the command prompt asking the quit question.
set -u
. "$(dirname "$0")/tmux_harness.sh"
expected=$(realpath "$2")

new_pane -x 90 -y 50 \
  "cd '$work' && TERM=xterm '$program'; echo '[exit status' \$?']'; sleep 60"
wait_for "Command:"
keys 'create 2 2 alpha' Enter
wait_for "Command:"
# A typo mended with the arrow keys: TRX becomes TRA.
keys 'trx alpha'
keys Left Left Left Left Left Left BSpace a Enter
wait_for "Command:"
# The first line again from the history, answered at the overwrite question.
keys Up Up Enter
wait_for "<YES>"
keys 'no' Enter
wait_for "Command:"
# Carets enclose the unknown word as it stands behind the prompt.
keys 'xy' Enter
wait_for "Command:"
# Completion of a command word and of a stored matrix name.
keys 'dis' Tab
keys 'alp' Tab Enter
wait_for "Command:"
# Ctrl-C abandons the half-typed line; the workspace survives.
keys 'garbage'
wait_line "Command: garbage"
keys C-c
wait_for "Command:"
keys 'list' Enter
wait_for "Command:"
keys C-d
wait_for "<YES>"
keys C-d
wait_for "[exit status 0]"

actual="$work/screen"
# The visible pane only, as the expected screen holds it.
t capture-pane -p -t q | sed -e 's/[[:space:]]*$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$actual"
if ! cmp -s "$expected" "$actual"; then
  echo "screen differs (- expected, + actual):"
  diff -u "$expected" "$actual"
  exit 1
fi
