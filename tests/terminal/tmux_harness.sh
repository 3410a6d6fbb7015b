# Sourced by the terminal tests with the program as $1: a tmux server of
# the test's own in a fresh folder ($work), removed at the end, and the
# means to type into its pane "q" and to read it.
#
# Every process the server starts carries a mark in its environment, so
# that none can be left behind unseen: the program still running is ended
# by SIGTERM, which it answers in good order, and waited for before the
# pane goes (a program whose terminal is taken away under the sanitizers
# can hang for good), and anything of the server's still there after it
# has gone fails the test and is killed.
program=$(realpath "$1")
work=$(mktemp -d)
socket="$work/tmux.sock"
mark="QUELMAR_TMUX_HARNESS=$work"
cleanup() {
  stop_server
  local left=0
  [ -e "$work/left-behind" ] && left=1
  rm -rf "$work"
  if [ "$left" -ne 0 ]; then exit 1; fi
}
trap cleanup EXIT

t() { tmux -S "$socket" "$@"; }

# The processes that carry this harness's mark; with "program", only the
# program's own.
marked() {
  local file pid
  for file in $(grep -lzxF -- "$mark" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    if [ "${1:-}" != program ] || [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$program" ]; then
      echo "$pid"
    fi
  done
}
# Waits up to 5 s until none of the marked processes (marked's argument)
# is left; false if some are.
gone() {
  for _ in $(seq 1 100); do
    [ -z "$(marked "$@")" ] && return 0
    sleep 0.05
  done
  return 1
}

# Starts the pane "q" (tmux new-session options and the shell command),
# with a home of its own in $work/home, where the program keeps its
# history, and no other place named for it. A
# server that was just killed can still be going away, and a client that
# meets it reports "server exited unexpectedly": then it is tried again.
new_pane() {
  local tries=0
  sent=""
  mkdir -p "$work/home"
  until env -u XDG_STATE_HOME -u QUELMAR_HISTORY "$mark" HOME="$work/home" \
      tmux -S "$socket" -f /dev/null new-session -d -s q "$@" 2>"$work/tmux-start.err"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 30 ]; then cat "$work/tmux-start.err" >&2; return 1; fi
    sleep 0.1
  done
}
# Ends the program if it still runs, then the server, and waits for all of
# them. Its socket goes too, so that the next client starts a server of
# its own rather than meeting this one on its way out.
stop_server() {
  local pid
  for pid in $(marked program); do kill -TERM "$pid" 2>/dev/null; done
  gone program
  t kill-server 2>/dev/null
  rm -f "$socket"
  if ! gone; then
    echo "left running by the test:" >&2
    for pid in $(marked); do
      ps -o pid=,args= -p "$pid" >&2
      kill -KILL "$pid" 2>/dev/null
    done
    # A file, since a test may stop the server in a subshell.
    : >"$work/left-behind"
  fi
}
# Types the keys. What the screen showed just before is kept, so that a
# wait can tell what the keys brought from what was there already.
keys() { sent=$(pane_text); t send-keys -t q "$@"; }
# The pane with all that has scrolled off it, without trailing blanks.
pane_text() { t capture-pane -p -t q -S - 2>/dev/null | sed -e 's/[[:space:]]*$//'; }
screen() { pane_text; }
last_line() { screen | sed '/^$/d' | tail -n 1; }

# A wait that timed out shows the screen and frees the pane, so that a
# test running several sessions one after the other can go on.
timed_out() {
  { echo "timed out waiting for: $1"; screen; } >&2
  stop_server
  exit 1
}

# Until the command given succeeds; the text is what the wait was for.
# Up to 30 s: the sanitized program on a loaded 2-core machine has taken
# over 10 s to answer, and the limit only matters when something is wrong.
wait_until() {  # text command...
  local text=$1
  shift
  for _ in $(seq 1 600); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  timed_out "$text"
}

# How many lines of the text (standard input) contain, or with "begin"
# begin with, the given text.
count_lines() {  # text [begin]
  awk -v p="$1" -v b="${2:-}" '(b ? index($0, p) == 1 : index($0, p) > 0) { n++ } END { print n + 0 }'
}
# Whether more lines hold the text than before the last keys: what the
# wait is for has come since, and is not what was already there.
new_since_keys() {  # text [begin]
  local now
  now=$(pane_text | count_lines "$@")
  [ "$now" -gt "$(printf '%s\n' "$sent" | count_lines "$@")" ] && [ "$now" -ge "${3:-1}" ]
}
last_line_ends() {
  case "$(last_line)" in *"$1") new_since_keys "$1" ;; *) return 1 ;; esac
}
screen_holds() { new_since_keys "$1"; }
last_line_is() {  # line count
  [ "$(last_line)" = "$1" ] && new_since_keys "$1" begin "$2"
}

# Until the last non-empty line ends with the text (a prompt, bare), on a
# line that came after the last keys.
wait_for() { wait_until "$1" last_line_ends "$1"; }

# Until the text stands on the screen in a line that came after the last
# keys.
wait_screen() { wait_until "$1" screen_holds "$1"; }

# Until the last non-empty line is the line given, come after the last
# keys, and lines beginning with it stand on the screen at least the given
# number of times (1).
wait_line() { wait_until "$1" last_line_is "$1" "${2:-1}"; }

# The last line once the keys typed so far have been handled: a mark typed
# after them must show at its end. The mark stays, for the test to take
# back (C-u).
settled() {
  keys '~'
  wait_until "the mark typed after the keys" last_line_ends '~' >&2
  last_line | sed -e 's/~$//' -e 's/[[:space:]]*$//'
}
