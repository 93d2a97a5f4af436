#!/bin/bash
# The Ctrl-T bindings of bash and zsh picking several entries at once, in a
# real terminal: names with blanks, quotes, a dollar sign and a newline are
# marked with Tab, and the command line the binding inserts is run, so the
# shell itself shows that each name arrived as one word, exactly.
# Usage: ctrl_t_test.sh SIFTKIT_HOST SIFTKIT_LIBRARY
set -u
bindings=$(cd "$(dirname "$0")/../../shell" && pwd)
. "$(dirname "$0")/../scratch.sh"
work=$scratch
socket=""
stop_terminal() { [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null; }
at_exit=stop_terminal
cp "$1" "$2" "$work/"
: >"$work/siftkit.ini"
cd "$work" || exit 2
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color
failures=0
current=""

fail() {
  echo "FAILED: $current: $1"
  tmux -L "$socket" capture-pane -t t -p 2>/dev/null | sed 's/^/  | /'
  failures=$((failures + 1))
}
screen() { tmux -L "$socket" capture-pane -t t -p 2>/dev/null; }
keys() { tmux -L "$socket" send-keys -t t "$@"; }
shows() {
  local i
  for ((i = 0; i < 200; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "the screen never showed '$1'"
  return 1
}

names=("a b.txt" "it's.md" 'price $5.txt' 'say "hi".txt' "$(printf 'two\nlines.txt')")
mkdir tree
for n in "${names[@]}"; do : >"tree/$n"; done
# What the inserted words must be: every name once, NUL-ended, sorted.
expected=$(printf '%s\0' "${names[@]}" | sort -z | od -An -c)

for shell in "bash --norc --noprofile -i" "zsh -f -i"; do
  name=${shell%% *}
  current="$name: Ctrl-T with ${#names[@]} marked entries inserts ${#names[@]} quoted words"
  [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null
  socket="siftkit-ctrlt-$$-$name"
  rm -f out rc
  tmux -L "$socket" -f /dev/null new-session -d -s t -x 100 -y 16 "cd tree &&
    env -i HOME=\"$work\" TERM=\"$TERM\" LANG=C.UTF-8 PATH=\"$work:/usr/bin:/bin\" $shell >../out; echo \$? >../rc; sleep 60"
  keys "source '$bindings/key-bindings.$name'" Enter
  keys "printf '%s\\0' " C-t
  shows "${#names[@]}/${#names[@]}"
  for _ in "${names[@]}"; do keys Tab; done
  shows "(${#names[@]} marked)"
  keys Enter
  # Back in the shell, with the words inserted; run the line.
  shows "price"
  keys " | sort -z | od -An -c" Enter exit Enter
  for ((i = 0; i < 200; i++)); do [ -s rc ] && break; sleep 0.05; done
  got=$(cat out)
  [ "$got" = "$expected" ] || fail "the command line gave
$got
expected
$expected"
done

[ "$failures" -eq 0 ] && echo "Ctrl-T bindings: all passed"
exit $((failures != 0))
