#!/usr/bin/env bash
# A signal that asks the program to stop while its standard output is a
# pipe nobody reads: no write may then wait, so the run ends at once by
# that signal, with the group storage completed. Each case runs the real
# program in a fresh folder; a run that hangs is ended by timeout with
# SIGKILL, whose status fails the case.
set -u
program=$(realpath "$1")
failures=0
work=$(mktemp -d)
holders=()
trap 'kill "${holders[@]}" 2>/dev/null; rm -rf "$work"' EXIT

fail() { echo "FAIL: $case_name: $*"; failures=$((failures + 1)); }

fresh() {  # case name
  case_name=$1
  rm -rf "$work/run"
  mkdir "$work/run"
  cd "$work/run" || exit 1
}

expect_status() {  # actual expected
  [ "$1" -eq "$2" ] || fail "exit status $1, expected $2"
}

complete_temp() {
  [ -f TEMP.DAT ] || { fail "no TEMP.DAT"; return; }
  [ "$(tail -n 1 TEMP.DAT)" = "             0              0" ] ||
    fail "TEMP.DAT has no terminator: $(tail -n 2 TEMP.DAT | tr '\n' '|')"
}

# The program that timeout (pid $1) runs, once it has started.
program_of() {
  local child=""
  for _ in $(seq 1 400); do
    read -r child _ <"/proc/$1/task/$1/children" 2>/dev/null
    [ -n "$child" ] && break
    sleep 0.05
  done
  echo "$child"
}

# Waits until the process waits in the kernel at a place matching the
# pattern (the names differ between kernels: pipe_write, anon_pipe_write).
wait_in() {  # pid pattern
  local place
  for _ in $(seq 1 400); do
    place=$(cat "/proc/$1/wchan" 2>/dev/null)
    # shellcheck disable=SC2053
    [[ $place == $2 ]] && return 0
    sleep 0.05
  done
  fail "never waited at $2 (last at ${place:-nothing})"
}

# More than the 64 KiB a pipe holds, after an Append, so that the program
# waits in a write with TEMP.DAT open.
{
  echo "ide 2 a"
  echo "append a"
  for i in $(seq 1 1000); do echo "ide 9 m$((i % 20))"; echo "dis m$((i % 20))"; done
} >"$work/job"

# --- The signal lands during a write to a full pipe, which has moved part
# of its text: through an unnamed pipe to a reader that sleeps, and through
# a fifo the test holds open without reading.
for output in pipe fifo; do
  for signal in TERM HUP INT; do
    fresh "SIG$signal while writing to a full $output"
    if [ "$output" = pipe ]; then
      exec 9> >(exec sleep 1000)
      holders+=($!)
    else
      mkfifo out
      exec 9<>out
    fi
    timeout -s KILL 20 "$program" "$work/job" >&9 9>&- 2>errors &
    pid=$!
    wait_in "$(program_of "$pid")" "*pipe_write"
    kill -"$signal" "$pid"
    { wait "$pid"; } 2>/dev/null
    status=$?
    exec 9>&-
    expect_status "$status" $((128 + $(kill -l "$signal")))
    complete_temp
  done
done

# --- The signal lands while the session waits for input and the output pipe
# has no room: the end-of-run step completes TEMP.DAT and its notices,
# which cannot be written, are dropped.
for signal in TERM HUP INT; do
  fresh "SIG$signal while waiting for input, the output full"
  mkfifo typed out
  exec 8<>out
  timeout -s KILL 20 "$program" <typed >out 8>&- 2>errors &
  pid=$!
  exec 7>typed
  printf 'ide 2 a\nappend a\n' >&7
  # The echo of Append is written as the program waits for the next
  # command; it is read here so that the pipe is empty when filled below.
  : >seen
  for _ in $(seq 1 400); do
    dd if=out of=seen iflag=nonblock oflag=append conv=notrunc status=none 2>/dev/null
    grep -q "Append A to group storage" seen && break
    sleep 0.05
  done
  grep -q "Append A to group storage" seen || fail "Append did not run"
  wait_in "$(program_of "$pid")" "*poll*"
  # Every page of the pipe filled: the program's next write would wait.
  dd if=/dev/zero of=out oflag=nonblock bs=4096 count=1000 status=none 2>/dev/null
  kill -"$signal" "$pid"
  { wait "$pid"; } 2>/dev/null
  status=$?
  exec 7>&- 8>&-
  expect_status "$status" $((128 + $(kill -l "$signal")))
  complete_temp
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all blocked-output cases passed"
