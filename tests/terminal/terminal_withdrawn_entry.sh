#!/usr/bin/env bash
# At a real terminal (a tmux pane), Ctrl-D at an entry prompt of ENTER
# cancels the command as typing CAN there does, and the commands after it
# look just as they do after the typed word: no line gets an extra line end.
set -u
program=$(realpath "$1")
work=$(mktemp -d)
socket="$work/tmux.sock"
cleanup() { tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

t() { tmux -S "$socket" "$@"; }
screen() { t capture-pane -p -t q -S -300 | sed -e 's/[[:space:]]*$//'; }
# Waits until the screen's last non-empty line is the prompt given, shown
# for at least the given count of times.
wait_line() {
  for _ in $(seq 1 200); do
    if [ "$(screen | sed '/^$/d' | tail -n 1)" = "$1" ] &&
       [ "$(screen | awk -v p="$1" 'index($0, p) == 1' | wc -l)" -ge "$2" ]; then
      return 0
    fi
    sleep 0.05
  done
  # Run in a subshell, the caller goes on: the next run needs the pane.
  { echo "timed out waiting for: $1"; screen; } >&2
  t kill-server 2>/dev/null
  exit 1
}
keys() { t send-keys -t q "$@"; }

# The whole screen of a run where the first entry prompt is left with the
# keys given.
session() {
  t -f /dev/null new-session -d -s q -x 90 -y 60 "cd '$work' && TERM=xterm '$program'; sleep 60"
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
  t kill-server 2>/dev/null
}

withdrawn=$(session C-d)
typed=$(session can Enter | sed -e 's/^\(Entry ( 1, 1): <     0\.  >\) can$/\1/')
if [ "$withdrawn" != "$typed" ]; then
  echo "screen after Ctrl-D differs from the screen after CAN (- CAN, + Ctrl-D):"
  diff -u <(echo "$typed") <(echo "$withdrawn")
  exit 1
fi
echo "withdrawn entry passed"
