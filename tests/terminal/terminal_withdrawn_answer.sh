#!/usr/bin/env bash
# At a real terminal (a tmux pane), Ctrl-D at Help's question withdraws the
# answer: Help is left as after an empty answer, and does not show the help
# of the command CANCEL, which typing CANCEL there does.
set -u
. "$(dirname "$0")/tmux_harness.sh"

new_pane -x 90 -y 60 \
  "cd '$work' && TERM=xterm '$program'; echo '[exit status' \$?']'; sleep 60"
wait_for "Command:"
keys 'help' Enter
wait_for "<NONE>"
keys C-d
wait_for "Command:"
failures=0
if screen | grep -qF "CANCEL -- cancel the command being typed"; then
  echo "Ctrl-D at Help's question showed the help of CANCEL"; screen; failures=1
fi
# Typed, the word still names the command.
keys 'help' Enter
wait_for "<NONE>"
keys 'cancel' Enter
wait_for "Command:"
if ! screen | grep -qF "CANCEL -- cancel the command being typed"; then
  echo "CANCEL typed at Help's question did not show its help"; screen; failures=1
fi
keys 'quit' Enter
wait_for "<YES>"
keys 'yes' Enter
wait_for "[exit status 0]"
[ "$failures" -eq 0 ] && echo "withdrawn answer passed"
exit "$failures"
