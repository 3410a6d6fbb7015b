#!/usr/bin/env bash
# At a real terminal (a tmux pane), Ctrl-C at any prompt but "Command: "
# cancels the command as typing CAN there does: at an entry prompt of
# ENTER, at an argument prompt, at the overwrite question and at ENTER's
# rows-or-columns question the screen is the same but for ^C standing
# where CAN was typed. At Help's question Ctrl-C leaves Help, as Ctrl-D
# does, and does not show the help of the command CANCEL. At the quit
# question Ctrl-C answers no, and the run goes on; CAN there confirms.
set -u
. "$(dirname "$0")/tmux_harness.sh"

start() {
  new_pane -x 90 -y 60 \
    "cd '$work' && TERM=xterm '$program'; echo '[exit status' \$?']'; sleep 60"
  wait_line "Command:" 1
}

# The whole screen of a run where each question is left with the keys given.
session() {
  start
  keys 'enter 10 10 a' Enter
  wait_line "By rows or by columns? <ROWS>" 1
  keys Enter
  wait_line "Entry ( 1, 1): <     0.  >" 1
  keys "$@"
  wait_line "Command:" 2
  keys 'inv' Enter
  wait_line "Matrix1:" 1
  keys "$@"
  wait_line "Command:" 3
  keys 'ide 2 a' Enter
  wait_line "Do you really want to overwrite A? <YES>" 1
  keys "$@"
  wait_line "Command:" 4
  keys 'enter 2 2 b' Enter
  wait_line "By rows or by columns? <ROWS>" 2
  keys "$@"
  wait_line "Command:" 5
  keys 'list' Enter
  wait_line "Command:" 6
  screen
  stop_server
}

failures=0
interrupted=$(session C-c)
typed=$(session can Enter | sed -e 's/ can$/ ^C/')
if [ "$interrupted" != "$typed" ]; then
  echo "screen after Ctrl-C differs from the screen after CAN (- CAN, + Ctrl-C):"
  diff -u <(echo "$typed") <(echo "$interrupted")
  failures=1
fi

start
keys 'help' Enter
wait_line "Enter name of command or category on which you want help <NONE>" 1
keys C-c
wait_line "Command:" 2
if screen | grep -qF "CANCEL -- cancel the command being typed"; then
  echo "Ctrl-C at Help's question showed the help of CANCEL"; screen; failures=1
fi
stop_server

start
keys 'ide 2 a' Enter
wait_line "Command:" 2
keys 'quit' Enter
wait_line "Do you really want to quit the program? <YES>" 1
keys C-c
wait_line "Command:" 3
keys 'display a' Enter
wait_line "Command:" 4
if ! screen | grep -q "^ *1\. *0\.$"; then
  echo "the run did not go on after Ctrl-C at the quit question"; screen; failures=1
fi
keys 'quit' Enter
wait_line "Do you really want to quit the program? <YES>" 2
keys 'can' Enter
wait_for "[exit status 0]"
stop_server

[ "$failures" -eq 0 ] && echo "interrupted answer passed"
exit "$failures"
