#!/usr/bin/env bash
# The program against the world around the process: a file-size limit,
# signals that ask it to stop, and an output that cannot be written. Each
# case runs the real program in a fresh folder and checks its exit status,
# what it wrote and the files it leaves. The second program is the same
# without sanitizers, for the cases that run out of file descriptors.
set -u
program=$(realpath "$1")
plain=$(realpath "$2")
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

# Standard error is exactly one line, matching the pattern.
one_line() {  # file pattern
  [ "$(wc -l <"$1")" -eq 1 ] && grep -qE "$2" "$1" ||
    fail "standard error is not one line matching $2: $(cat "$1")"
}

# Runs the command with its standard output a pipe whose reader is gone.
no_reader() {
  local status
  rm -f pipe
  mkfifo pipe
  { exec 3<pipe; } &
  exec 4>pipe
  wait $!
  "$@" >&4
  status=$?
  exec 4>&-
  rm -f pipe
  return $status
}

# The files of the two jobs: a CSV file and a matrix file written from it.
job_files() {
  printf '1,2\n3,4\n' >m.csv
  "$program" --import m.csv X.MAT >/dev/null 2>&1 || fail "import for the jobs"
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

# --- Memory that runs out (ulimit -v, on the program without sanitizers)
# ends a run as the end of the input does, and a job with nothing written;
# one line on standard error says so, and nothing dumps core. Where reading
# keeps its memory bounded the limit is never met: then the run ends well,
# or the job refuses the file, and no line speaks of memory.
fresh "memory that runs out during a session"
truncate -s 200M HELPINF.HLP  # one line of 200 MB, and no room on disk
printf 'ide 2 a\nappend a\nhelp list\nide 3 c\n' >input
(ulimit -v 65536; exec timeout 30 "$plain" <input >output 2>errors)
status=$?
complete_temp
if [ -s errors ]; then
  expect_status $status 1
  one_line errors '^quelmar: out of memory: the run ends as at the end of the input$'
else
  expect_status $status 0
fi
rm -f HELPINF.HLP input output errors
only_files TEMP.DAT

fresh "memory that runs out during --import"
yes 1 | head -c 8000000 >ones.csv
(ulimit -v 65536; exec timeout 30 "$plain" --import ones.csv >output 2>errors)
status=$?
[ "$status" -eq 1 ] || [ "$status" -eq 2 ] || fail "exit status $status, expected 1 or 2"
one_line errors '^quelmar: (out of memory: the job ends, with no file half-written|ones\.csv: .*)$'
rm -f output errors
only_files ones.csv

# --- Every mode has the signal set-up: an output that cannot be written
# (closed, full, or a pipe nobody reads) gives one line on standard error
# and status 1, and a job's file is written whole all the same.
for output in closed full "no reader"; do
  for mode in "--help" "--version" "--import m.csv" "--export X.MAT x.csv"; do
    fresh "$mode with standard output $output"
    job_files
    # shellcheck disable=SC2086  # the arguments are split on purpose
    case $output in
      closed) timeout 30 "$program" $mode 2>errors >&- ;;
      full) timeout 30 "$program" $mode 2>errors >/dev/full ;;
      *) no_reader timeout 30 "$program" $mode 2>errors ;;
    esac
    expect_status $? 1
    case $mode in
      --import*) written='; M\.MAT was written' ;;
      --export*) written='; x\.csv was written' ;;
      *) written= ;;
    esac
    one_line errors "^quelmar: standard output could not be written$written\$"
    case $mode in
      --import*) [ "$(tail -n 1 M.MAT)" = "$(tail -n 1 X.MAT)" ] || fail "M.MAT is not whole" ;;
      --export*) [ "$(cat x.csv)" = $'1,2\n3,4' ] || fail "x.csv is not whole" ;;
    esac
    rm -f errors M.MAT x.csv
    only_files m.csv X.MAT
  done
done

# A usage error is the cause of its status, whether or not it could be said.
for errors in closed full; do
  fresh "a usage error with standard error $errors"
  if [ $errors = closed ]; then
    timeout 30 "$program" --bogus 2>&-
  else
    timeout 30 "$program" --bogus 2>/dev/full
  fi
  expect_status $? 2
done

# A file-size limit makes a job's write fail (status 1), with its report.
fresh "the jobs against a file-size limit"
# 16 x 16 values of nine digits: more than the limit of 1 KiB as a file.
awk 'BEGIN { for (i = 1; i <= 16; i++) for (j = 1; j <= 16; j++)
             printf "%.9g%s", i / (j + 6), j < 16 ? "," : "\n" }' >big.csv
"$program" --import big.csv BIG.MAT >/dev/null || fail "import without a limit"
for job in "--import big.csv OTHER.MAT:OTHER\.MAT: could not be written" \
           "--export BIG.MAT big.mtx:big\.mtx: the file could not be written"; do
  # shellcheck disable=SC2086
  (ulimit -f 1; timeout 30 "$program" ${job%%:*} >output 2>errors)
  expect_status $? 1
  one_line errors "^quelmar: ${job#*:}"
  rm -f output errors
  only_files big.csv BIG.MAT
done

# A job whose new file cannot be opened, for want of a file descriptor
# (reading the source takes one; a new file, its folder and the file).
fresh "the jobs out of file descriptors"
job_files
for job in "--import m.csv M.MAT" "--export X.MAT x.csv"; do
  # shellcheck disable=SC2086
  (
    # Only the standard three stay open, whatever the caller handed down.
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      [ "$fd" -gt 2 ] && exec {fd}>&-
    done
    ulimit -n 4
    exec "$plain" $job
  ) >output 2>errors
  expect_status $? 1
  one_line errors "^quelmar: (M\.MAT|x\.csv): .*could not be written|cannot be written"
  rm -f output errors
  only_files m.csv X.MAT
done

# --- A stop signal during a job abandons the new file: the old one stays
# whole, nothing else is left, and the job ends by the signal. strace
# delivers the signal at the job's first look at the output file.
if strace -o /dev/null true 2>/dev/null; then
  for signal in TERM HUP INT; do
    for job in "--import m.csv M.MAT" "--export X.MAT x.csv"; do
      fresh "SIG$signal during $job"
      job_files
      target=${job##* }
      printf 'old\n' >"$target"
      # shellcheck disable=SC2086
      # (The braces keep the shell's note of the signal out of the log.)
      { ASAN_OPTIONS=detect_leaks=0 timeout 30 strace -o /dev/null -P "$target" \
          -e inject=all:signal="$signal":when=1 "$program" $job --force >output 2>errors; } \
        2>/dev/null
      expect_status $? $((128 + $(kill -l "$signal")))
      [ "$(cat "$target")" = old ] || fail "$target changed"
      [ ! -s output ] || fail "standard output: $(cat output)"
      rm -f output errors
      only_files m.csv X.MAT "$target"
    done
  done
else
  echo "SKIP: strace cannot trace here; the cases of a signal during a job"
fi

# --- A signal the caller set to be ignored (nohup, a background job)
# stays ignored: the run goes on to the end of its input.
for signal in HUP TERM INT; do
  fresh "SIG$signal ignored from the start"
  mkfifo typed
  env --ignore-signal="$signal" "$program" <typed >output 2>errors &
  pid=$!
  exec 7>typed
  printf 'ide 2 a\nappend a\n' >&7
  for _ in $(seq 1 200); do
    grep -q "Append A to group storage" output 2>/dev/null && break
    sleep 0.05
  done
  kill -"$signal" "$pid"
  printf 'ide 3 c\nlist\n' >&7
  exec 7>&-
  wait "$pid"
  expect_status $? 0
  grep -q "^C          :  3 rows   3 columns.$" output || fail "the run did not go on"
  complete_temp
  rm -f typed output errors
  only_files TEMP.DAT
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all process cases passed"
