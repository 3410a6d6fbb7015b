# Sourced by the terminal tests with the program as $1: a tmux server of
# the test's own in a fresh folder ($work), removed at the end, and the
# means to type into its pane "q" and to read it.
program=$(realpath "$1")
work=$(mktemp -d)
socket="$work/tmux.sock"
cleanup() { tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

t() { tmux -S "$socket" "$@"; }
# Starts the pane "q" (tmux new-session options and the shell command). A
# server that was just killed can still be going away, and a client that
# meets it reports "server exited unexpectedly": then it is tried again.
new_pane() {
  local tries=0
  until t -f /dev/null new-session -d -s q "$@" 2>"$work/tmux-start.err"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 30 ]; then cat "$work/tmux-start.err" >&2; return 1; fi
    sleep 0.1
  done
}
# Ends the server. Its socket goes too, so that the next client starts a
# server of its own rather than meeting this one on its way out.
stop_server() {
  t kill-server 2>/dev/null
  rm -f "$socket"
}
keys() { t send-keys -t q "$@"; }
# The pane with what has scrolled off it, without trailing blanks.
screen() { t capture-pane -p -t q -S -300 | sed -e 's/[[:space:]]*$//'; }
last_line() { screen | sed '/^$/d' | tail -n 1; }

# A wait that timed out shows the screen and frees the pane, so that a
# test running several sessions one after the other can go on.
timed_out() {
  { echo "timed out waiting for: $1"; screen; } >&2
  t kill-server 2>/dev/null
  exit 1
}

# Until the command given succeeds; the text is what the wait was for.
wait_until() {  # text command...
  local text=$1
  shift
  for _ in $(seq 1 200); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  timed_out "$text"
}

last_line_holds() { last_line | grep -qF -- "$1"; }
screen_holds() { screen | grep -qF -- "$1"; }
last_line_is() {  # line count
  [ "$(last_line)" = "$1" ] &&
    [ "$(screen | awk -v p="$1" 'index($0, p) == 1' | wc -l)" -ge "$2" ]
}

# Until the last non-empty line holds the text.
wait_for() { wait_until "$1" last_line_holds "$1"; }

# Until the text stands anywhere on the screen.
wait_screen() { wait_until "$1" screen_holds "$1"; }

# Until the last non-empty line is the line given, and lines beginning
# with it stand on the screen at least the given number of times (1).
wait_line() { wait_until "$1" last_line_is "$1" "${2:-1}"; }
