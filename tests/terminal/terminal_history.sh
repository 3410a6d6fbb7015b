#!/usr/bin/env bash
# At a real terminal (a tmux pane), the lines typed at "Command: " are kept
# between runs in ~/.local/state/quelmar/history (mode 0600, in a folder
# of mode 0700) and recalled with Up in the next run; answers to the other
# prompts are not kept. QUELMAR_HISTORY names another file, or, empty, none.
set -u
. "$(dirname "$0")/tmux_harness.sh"

failures=0
expect() {
  if [ "$1" != "$2" ]; then
    echo "$3: expected: $2"; echo "$3: shown:    $1"; failures=$((failures + 1))
  fi
}
history="$work/home/.local/state/quelmar/history"
# A run in the pane with the given assignments before the program.
start() {
  new_pane -x 90 -y 40 "cd '$work' && $1 '$program'; echo '[exit status' \$?']'; sleep 60"
  wait_for "Command:"
}
# Quits through the question, and waits for the program to end.
quit() {
  keys 'quit' Enter
  wait_for "<YES>"
  keys 'yes' Enter
  wait_for "[exit status 0]"
  stop_server
}

# The first run: commands with answers to an entry, an overwrite and the
# quit question in between.
start ""
keys 'enter 1 1 b' Enter
wait_for "Entry ( 1, 1): <     0.  >"
keys '7.25' Enter
wait_for "Command:"
keys 'ide 2 b' Enter
wait_for "<YES>"
keys 'yes' Enter
wait_for "Command:"
quit
expect "$(cat "$history" 2>&1)" "$(printf '%s\n' 'enter 1 1 b' 'ide 2 b' 'quit')" "the history file"
expect "$(stat -c %a "$history" 2>&1)" 600 "the history file's mode"
expect "$(stat -c %a "$(dirname "$history")" 2>&1)" 700 "the history folder's mode"

# The second run recalls them, the last first.
start ""
keys Up
wait_line "Command: quit"
keys Up Up
wait_line "Command: enter 1 1 b"
keys C-u 'list' Enter
wait_for "Command:"
quit
expect "$(tail -n 2 "$history" 2>&1)" "$(printf '%s\n' 'list' 'quit')" "the second run's lines"

# QUELMAR_HISTORY empty: nothing recalled, the file left as it was.
cp "$history" "$work/before"
start "QUELMAR_HISTORY="
keys Up
expect "$(settled)" "Command:" "Up without a history"
keys C-u 'ide 3 c' Enter
wait_for "Command:"
quit
cmp -s "$history" "$work/before" || { echo "the history was written with QUELMAR_HISTORY empty"; failures=$((failures + 1)); }

# QUELMAR_HISTORY a path: that file instead.
start "QUELMAR_HISTORY='$work/chosen'"
keys 'ide 3 c' Enter
wait_for "Command:"
quit
expect "$(cat "$work/chosen" 2>&1)" "$(printf '%s\n' 'ide 3 c' 'quit')" "the chosen history file"
cmp -s "$history" "$work/before" || { echo "the default history was written with QUELMAR_HISTORY set"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "terminal history passed"
exit "$failures"
