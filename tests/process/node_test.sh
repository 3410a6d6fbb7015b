#!/usr/bin/env bash
# The WebAssembly build under node as a program, beside the native one:
# its exit status is the program's, for each way a run can end; its output
# is written before it waits for a line, and a line that comes later
# answers the question waiting for it, mid-command.
set -u
program=$(realpath "$1")
reference=$(realpath "$2")
failures=0
work=$(mktemp -d)
writer=
trap '[ -n "$writer" ] && kill "$writer" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs `PROGRAM ARGS` in a fresh folder of its own with INPUT as standard
# input and the rest of the pipeline (SINK, a command reading standard
# output, or a file for it) after it: status, output and error.
outcome() {  # program folder input sink args...
  local program=$1 folder=$2 input=$3 sink=$4
  shift 4
  rm -rf "$folder" && mkdir "$folder" && cd "$folder" || exit 1
  printf '1,2\n3,4\n' >data.csv
  printf '             1              2\n 1.500000E+00  -2.500000E-01 \n' >ONE.MAT
  case $sink in
    closed) printf '%b' "$input" | "$program" "$@" 2>err | true; echo "${PIPESTATUS[1]}" >rc ;;
    full) printf '%b' "$input" | "$program" "$@" >/dev/full 2>err; echo $? >rc ;;
    *) printf '%b' "$input" | "$program" "$@" >out 2>err; echo $? >rc ;;
  esac
  cd "$work" || exit 1
}

# Name, sink (file, closed or full), input, arguments.
cases=(
  "quit|file|quit\nyes\n"
  "end of input|file|display a\n"
  "bail|file|display a\nquit\nyes\n|--bail"
  "unknown option|file||--frobnicate"
  "missing command file|file||absent.cmd"
  "version|file||--version"
  "closed output|closed|help\nhelp overview\nquit\nyes\n"
  "full device|full|help\nquit\nyes\n"
  "import|file||--import data.csv"
  "import refused|file||--import absent.csv"
  "export|file||--export ONE.MAT one.mtx"
  "export to standard output|file||--export ONE.MAT -"
)
seen=" "
for row in "${cases[@]}"; do
  IFS='|' read -r name sink input args <<<"$row"
  # shellcheck disable=SC2086  # the arguments are split on purpose
  outcome "$program" mine "$input" "$sink" $args
  # shellcheck disable=SC2086
  outcome "$reference" theirs "$input" "$sink" $args
  if ! diff -r mine theirs >/dev/null; then
    fail "$name: not as the native program: $(diff -r mine theirs | head -20)"
  fi
  seen="$seen$(cat mine/rc) "
done
# The table tells the endings apart: each status came out.
for status in 0 1 2; do
  [[ $seen == *" $status "* ]] || fail "no case ended with status $status:$seen"
done

# Standard input a FIFO that a writer keeps open: each line is sent only
# once the program has asked for it, the prompts and questions having
# reached standard output before its read waits; the whole output is that
# of the same lines piped into the native program.
rm -rf dialogue && mkdir dialogue && cd dialogue || exit 1
mkfifo in
exec 7<>in
timeout 60 "$program" <in >out 2>err 7>&- &
writer=$!
# waits until the output ends with TEXT (no line end after it).
awaits() {
  local k
  for k in $(seq 100); do
    [ "$(tail -c ${#1} out 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the output never ended with \"$1\": $(cat out)"
  return 1
}
lines=("enter 2 1 a" "3" "4" "display a" "quit" "yes")
prompts=("Command: " "Entry ( 1, 1): <     0.  > " "Entry ( 2, 1): <     0.  > " "Command: "
         "Command: " "Do you really want to quit the program? <YES> ")
for k in "${!lines[@]}"; do
  awaits "${prompts[$k]}" || break
  printf '%s\n' "${lines[$k]}" >&7
done
# The input ends here, whether or not the program asked for every line.
exec 7>&-
wait "$writer"
rc=$?
writer=
[ "$rc" = 0 ] || fail "dialogue: status $rc, $(cat err)"
printf '%s\n' "${lines[@]}" | "$reference" >expected 2>/dev/null
cmp -s out expected || fail "dialogue: the output is not the native program's: $(diff out expected)"
cd "$work" || exit 1

# A written file is on disk before it takes its name: the hidden file is
# synced before its rename (Save over an old file) or its link (--import
# of a new one), which node's own functions do for the build's library.
synced() {  # what, then the command's arguments; standard input from typed
  local what=$1 fd place
  shift
  strace -f -e trace=openat,fsync,rename,renameat,renameat2,link,linkat -o trace \
    "$program" "$@" <typed >/dev/null 2>&1 || fail "$what: status $?"
  fd=$(sed -n 's/.*openat(AT_FDCWD, "\.[A-Z]*\.MAT\.tmp[0-9-]*", O_WRONLY|O_CREAT.* = \([0-9]*\)$/\1/p' trace | head -n 1)
  place=$(grep -nE '(rename|link)(at2?)?\(.*"(\./)?\.[A-Z]*\.MAT\.tmp' trace | head -n 1 | cut -d: -f1)
  if [ -z "$fd" ] || [ -z "$place" ]; then
    fail "$what: no hidden file written and placed: $(grep -E 'tmp|fsync' trace | tail -5)"
  elif ! head -n "$place" trace | grep -q "fsync($fd) *= 0"; then
    fail "$what: the hidden file was not synced before it took its name: $(grep -E 'tmp|fsync' trace | tail -5)"
  fi
}
rm -rf synced && mkdir synced && cd synced || exit 1
printf '1,2\n' >data.csv
printf "identity 2 a\nsave a 'OLD'\nsave a 'OLD'\n" >typed
"$reference" <typed >/dev/null
synced "save over a file"
synced "import of a new file" --import data.csv
cd "$work" || exit 1

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all node cases passed"
