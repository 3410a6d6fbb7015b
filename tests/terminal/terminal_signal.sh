#!/usr/bin/env bash
# At a real terminal (a tmux pane), a signal that asks the program to stop
# (SIGHUP, as when the terminal is closed, and SIGTERM) ends the run at the
# prompt as the end of the input does: the group storage is completed with
# its notices, the commands typed are kept in the history, and the process
# ends by the signal.
set -u
. "$(dirname "$0")/tmux_harness.sh"

failures=0
for signal in HUP TERM; do
  rm -rf "$work/run" "$work/home"; mkdir "$work/run"
  # The program's pid is written first, so the signal reaches it and not
  # the shell around it.
  new_pane -x 90 -y 40 \
    "cd '$work/run' && TERM=xterm sh -c 'echo \$\$ >../pid; exec \"\$0\"' '$program'; echo '[exit status' \$?']'; sleep 60"
  wait_line "Command:"
  keys 'ide 2 a' Enter 'append a' Enter
  # The prompt after both commands: the one for the first, the second's.
  wait_line "Command:" 3
  kill -"$signal" "$(cat "$work/pid")"
  wait_screen "[exit status"
  want="[exit status $((128 + $(kill -l "$signal")))]"
  if ! screen | grep -qF -- "$want"; then
    echo "SIG$signal: expected $want"; screen; failures=$((failures + 1))
  fi
  if ! screen | grep -qF "Be sure to rename the temporary storage file"; then
    echo "SIG$signal: no notices"; screen; failures=$((failures + 1))
  fi
  if [ "$(tail -n 1 "$work/run/TEMP.DAT" 2>/dev/null)" != "             0              0" ]; then
    echo "SIG$signal: TEMP.DAT is not complete"; failures=$((failures + 1))
  fi
  history="$work/home/.local/state/quelmar/history"
  if [ "$(cat "$history" 2>&1)" != "$(printf '%s\n' 'ide 2 a' 'append a')" ]; then
    echo "SIG$signal: the history does not hold the commands typed"; cat "$history"
    failures=$((failures + 1))
  fi
  stop_server
done
[ "$failures" -eq 0 ] && echo "terminal signals passed"
exit $((failures != 0))
