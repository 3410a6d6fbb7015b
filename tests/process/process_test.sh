#!/usr/bin/env bash
# The program against the world around the process: a file-size limit,
# signals that ask it to stop, and an output that cannot be written. Each
# case runs the real program in a fresh folder and checks its exit status,
# what it wrote and the files it leaves.
set -u
program=$(realpath "$1")
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $case_name: $*"; failures=$((failures + 1)); }

fresh() {  # case name
  case_name=$1
  rm -rf "$work/run"
  mkdir "$work/run"
  cd "$work/run" || exit 1
}

# Nothing but the files named may be left in the folder: above all no
# hidden temporary file.
only_files() {
  local want actual
  want=$(printf '%s\n' "$@" | sort)
  actual=$(ls -A | sort)
  [ "$actual" = "$want" ] || fail "files left: $(echo "$actual" | tr '\n' ' ') (expected: $*)"
}

expect_status() {  # actual expected
  [ "$1" -eq "$2" ] || fail "exit status $1, expected $2"
}

# TEMP.DAT must be complete: it ends with the terminator record.
complete_temp() {
  [ -f TEMP.DAT ] || { fail "no TEMP.DAT"; return; }
  [ "$(tail -n 1 TEMP.DAT)" = "             0              0" ] ||
    fail "TEMP.DAT has no terminator: $(tail -n 2 TEMP.DAT | tr '\n' '|')"
}

# --- A file-size limit: the write fails with its report and the run goes on
# with the workspace as it was.
for writer in "save a 'm'" "store 'w'" "append a"; do
  fresh "file-size limit: $writer"
  printf 'ide 45 a\n%s\nlist\n' "$writer" >input
  (ulimit -f 20; timeout 30 "$program" <input >output 2>errors)
  expect_status $? 0
  grep -q "Command canceled : The file could not be written." output || fail "no report"
  grep -q "^A          : 45 rows  45 columns.$" output || fail "List did not run after it"
  rm -f input output errors
  only_files
done

# --- Signals that ask the program to stop, during an Append run fed through
# a pipe that stays open: the run ends as at the end of the input, the
# group storage is completed with its notices, and the process ends by the
# signal.
for signal in TERM HUP INT; do
  fresh "SIG$signal during an Append run"
  mkfifo typed
  timeout 30 "$program" <typed >output 2>errors &
  pid=$!
  exec 7>typed
  printf 'ide 2 a\nappend a\n' >&7
  # The echo of Append is written when the program waits for the next
  # command, so once it is there the program is waiting.
  for _ in $(seq 1 200); do
    grep -q "Append A to group storage" output 2>/dev/null && break
    sleep 0.05
  done
  kill -"$signal" "$pid"
  { wait "$pid"; } 2>/dev/null
  status=$?
  exec 7>&-
  expect_status "$status" $((128 + $(kill -l "$signal")))
  complete_temp
  grep -q "Be sure to rename the temporary storage file" output || fail "no notices"
  rm -f typed output errors
  only_files TEMP.DAT
done

# --- An output that cannot be written ends the run with status 1; what was
# appended before is complete.
long_job() {
  echo "ide 2 a"
  echo "append a"
  for i in $(seq 1 2000); do echo "ide 9 m$((i % 20))"; echo "dis m$((i % 20))"; done
}

fresh "a reader that stops reading"
long_job >input
# The Append's echo reaches the reader only after Append has run.
timeout 60 "$program" <input 2>errors | sed '/Append A to group storage/q' >/dev/null
expect_status "${PIPESTATUS[0]}" 1
complete_temp
rm -f input errors
only_files TEMP.DAT

fresh "a full device"
long_job >input
timeout 60 "$program" <input >/dev/full 2>errors
expect_status $? 1
rm -f input errors TEMP.DAT
only_files

fresh "a closed standard output"
long_job >input
timeout 60 "$program" <input 2>errors >&-
expect_status $? 1
rm -f input errors TEMP.DAT
only_files

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all process cases passed"
