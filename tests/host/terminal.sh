# What the tmux tests of the host share: a terminal per run, typing, reading
# the screen, and the checks of the way out. Sourced; the caller sets
# "current" to the case being run.
# Each run has a tmux server of its own.
failures=0
current=""
socket=""
runs=0
# Steps of 50 ms that shows waits for the screen (Wine starts slowly).
show_steps=200

fail() {
  echo "FAILED: $current: $1"
  tmux -L "$socket" capture-pane -t t -p 2>/dev/null | sed 's/^/  | /'
  failures=$((failures + 1))
}

# run W H COMMAND: starts COMMAND in a fresh W x H terminal; its exit status
# lands in rc, its standard output in out.
run() {
  [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null
  runs=$((runs + 1))
  socket="siftkit-test-$$-$runs"
  rm -f rc out stty.before stty.after
  tmux -L "$socket" -f /dev/null new-session -d -s t -x "$1" -y "$2" \
    "stty -g >stty.before; { $3; } >out; echo \$? >rc; stty -g >stty.after; sleep 60"
}

stop_terminal() { [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null; }

screen() { tmux -L "$socket" capture-pane -t t -p "$@" 2>/dev/null; }
# The mouse reporting the program in the terminal asked for: "11" while
# presses and the wheel are reported in SGR coding, "00" with none.
mouse_modes() { tmux -L "$socket" display -p -t t '#{mouse_any_flag}#{mouse_sgr_flag}' 2>/dev/null; }
keys() { tmux -L "$socket" send-keys -t t "$@"; }

# shows TEXT: waits until the screen holds TEXT.
shows() {
  local i
  for ((i = 0; i < show_steps; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "the screen never showed '$1'"
  return 1
}

# lacks TEXT: the screen, once it shows what was awaited, lacks TEXT.
lacks() { if screen | grep -qF -- "$1"; then fail "the screen still shows '$1'"; fi; }

# ends STATUS OUTPUT: waits for the exit and checks its status and output (a
# NUL shown as @), and that the terminal's settings are as before, the mouse
# reporting off among them.
ends() {
  local i
  for ((i = 0; i < 200; i++)); do
    [ -s rc ] && break
    sleep 0.05
  done
  if [ ! -s rc ]; then fail "the host did not exit"; return; fi
  [ "$(cat rc)" = "$1" ] || fail "exit status $(cat rc), expected $1"
  [ "$(tr '\0' '@' <out)" = "$2" ] || fail "printed '$(tr '\0' '@' <out)', expected '$2'"
  for ((i = 0; i < 100; i++)); do
    [ -s stty.after ] && break
    sleep 0.05
  done
  cmp -s stty.before stty.after || fail "terminal settings changed: $(cat stty.before) -> $(cat stty.after)"
  [ "$(mouse_modes)" = 00 ] || fail "the mouse reporting left on: $(mouse_modes)"
}
