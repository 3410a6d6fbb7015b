#!/usr/bin/env bash
# At a real terminal (a tmux pane), Ctrl-D at an entry prompt of ENTER
# cancels the command as typing CAN there does, and the commands after it
# look just as they do after the typed word: no line gets an extra line end.
set -u
. "$(dirname "$0")/tmux_harness.sh"

# The whole screen of a run where the first entry prompt is left with the
# keys given.
session() {
  new_pane -x 90 -y 60 "cd '$work' && TERM=xterm '$program'; sleep 60"
  wait_line "Command:" 1
  keys 'enter 2 2 a' Enter
  wait_line "By rows or by columns? <ROWS>" 1
  keys Enter
  wait_line "Entry ( 1, 1): <     0.  >" 1
  keys "$@"
  wait_line "Command:" 2
  keys 'list' Enter
  wait_line "Command:" 3
  keys 'ide 2 b' Enter
  wait_line "Command:" 4
  keys 'display b' Enter
  wait_line "Command:" 5
  screen
  stop_server
}

withdrawn=$(session C-d)
typed=$(session can Enter | sed -e 's/^\(Entry ( 1, 1): <     0\.  >\) can$/\1/')
if [ "$withdrawn" != "$typed" ]; then
  echo "screen after Ctrl-D differs from the screen after CAN (- CAN, + Ctrl-D):"
  diff -u <(echo "$typed") <(echo "$withdrawn")
  exit 1
fi
echo "withdrawn entry passed"
