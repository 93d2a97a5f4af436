# Sourced by the key-binding tests after tests/scratch.sh: terminal.sh's
# terminal and checks, with one shell at a time in it, and typing into that
# shell.
. "$(dirname "${BASH_SOURCE[0]}")/terminal.sh"
at_exit=stop_terminal

# start_terminal NAME WIDTH COMMAND: a new terminal running COMMAND (by sh).
start_terminal() {
  stop_terminal
  socket="siftkit-$1-$$"
  tmux -L "$socket" -f /dev/null new-session -d -s t -x "$2" -y 16 "$3"
}

# Text typed as it stands, even a word tmux knows as a key name.
type_text() { tmux -L "$socket" send-keys -t t -l -- "$1"; }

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
