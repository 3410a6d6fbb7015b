#!/usr/bin/env bash
# At a real terminal (a tmux pane), Tab completes a file name after an
# apostrophe and at the "FileName" prompt whatever the case typed, and
# offers only what the program, which upper-cases the typed text, can
# open: names without lower-case letters, and folders to go into.
set -u
. "$(dirname "$0")/tmux_harness.sh"

failures=0
expect() {
  if [ "$1" != "$2" ]; then
    echo "expected: $2"; echo "shown:    $1"; failures=$((failures + 1))
  fi
}

mkdir "$work/run" "$work/run/SUB" "$work/run/low" "$work/run/Mixed"
touch "$work/run/lower.mat" "$work/run/Mixed.MAT" "$work/run/NODOT" "$work/run/SUB/INNER.MAT"
# Listed ambiguous completions at once, so that the list is seen too.
printf 'set show-all-if-ambiguous on\n' >"$work/inputrc"
new_pane -x 90 -y 60 \
  "cd '$work/run' && TERM=xterm INPUTRC='$work/inputrc' '$program'; sleep 60"
wait_line "Command:"
keys 'ide 2 x' Enter
wait_line "Command:"
keys "save x 'mine" Enter
wait_line "Command:"

# A name typed in lower case is completed to one on disk in upper case,
# closed, and followed by the blank that ends a completed word: the next
# Tab completes a word of its own, a matrix name.
keys "ret 'm" Tab Tab
wait_line "Command: ret 'mine.mat' X"
keys C-u
# The completed name is one the program opens.
keys "ret 'm" Tab 'y' Enter
wait_line "Command:"
if ! screen | grep -qF "Retrieve the file 'MINE.MAT' and name it Y"; then
  echo "the completed name was not retrieved"; failures=$((failures + 1))
fi
# A name with lower-case letters is not offered.
keys "ret 'lo" Tab
expect "$(settled)" "Command: ret 'lo"
keys C-u
# A folder is offered to go into, and a name inside it after that.
keys "ret 'su" Tab
wait_line "Command: ret 'sub/"
keys Tab
wait_line "Command: ret 'sub/inner.mat'"
keys C-u
# Only reachable names are listed.
keys "ret '" Tab
wait_line "Command: ret '"
expect "$(screen | sed '/^$/d' | tail -n 2 | head -n 1)" "MINE.MAT  SUB/"
keys C-u
# At the "FileName" prompt the apostrophe is put in too, and the list
# shows the names without it.
keys 'ret' Enter
wait_line '"FileName":'
keys Tab
wait_line "\"FileName\": '"
expect "$(screen | sed '/^$/d' | tail -n 2 | head -n 1)" "MINE.MAT  SUB/"
keys C-u 'M' Tab
wait_line "\"FileName\": 'MINE.MAT'"
keys Enter
wait_line "NewMatrix1:"
keys 'z' Enter
wait_line "Command:"
if ! screen | grep -qF "Retrieve the file 'MINE.MAT' and name it Z"; then
  echo "the name completed at the prompt was not retrieved"; failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "file completion passed"
exit "$failures"
