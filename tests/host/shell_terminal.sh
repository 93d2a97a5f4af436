# Sourced by the key-binding tests after tests/scratch.sh: one shell at a
# time in a tmux terminal of its own (a socket named for this run and shell),
# and the helpers that type into it and read its screen. $current names what
# is being tested, for the failure messages.
socket=""
failures=0
current=""
stop_terminal() { [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null; }
at_exit=stop_terminal

# start_terminal NAME WIDTH COMMAND: a new terminal running COMMAND (by sh).
start_terminal() {
  stop_terminal
  socket="siftkit-$1-$$"
  tmux -L "$socket" -f /dev/null new-session -d -s t -x "$2" -y 16 "$3"
}

fail() {
  echo "FAILED: $current: $1"
  screen | sed 's/^/  | /'
  failures=$((failures + 1))
}
screen() { tmux -L "$socket" capture-pane -t t -p 2>/dev/null; }
keys() { tmux -L "$socket" send-keys -t t "$@"; }
# Text typed as it stands, even a word tmux knows as a key name.
type_text() { tmux -L "$socket" send-keys -t t -l -- "$1"; }
shows() {
  local i
  for ((i = 0; i < 200; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "the screen never showed '$1'"
  return 1
}
# settle: waits for the shell's first prompt, then until the shell has run
# all that was typed so far (keys typed ahead of a shell that is starting or
# busy may reach it before its line editor, or before a binding exists).
settled=0
settle() {
  local i
  for ((i = 0; i < 200; i++)); do
    screen | grep -q . && break
    sleep 0.05
  done
  settled=$((settled + 1))
  type_text "echo :ready\"\"$settled:"
  keys Enter
  shows ":ready$settled:"
}
