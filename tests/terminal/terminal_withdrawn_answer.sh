#!/usr/bin/env bash
# At a real terminal (a tmux pane), Ctrl-D at Help's question withdraws the
# answer: Help is left as after an empty answer, and does not show the help
# of the command CANCEL, which typing CANCEL there does.
set -u
program=$(realpath "$1")
work=$(mktemp -d)
socket="$work/tmux.sock"
cleanup() { tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

t() { tmux -S "$socket" "$@"; }
screen() { t capture-pane -p -t q -S -200; }
wait_for() {
  for _ in $(seq 1 100); do
    if screen | sed '/^$/d' | tail -n 1 | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  echo "timed out waiting for: $1"; screen; exit 1
}
keys() { t send-keys -t q "$@"; }

t -f /dev/null new-session -d -s q -x 90 -y 60 \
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
