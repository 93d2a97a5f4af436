#!/bin/bash
# The Ctrl-T bindings of bash, zsh and fish picking several entries at once, in a
# real terminal: names with blanks, quotes, a dollar sign and a newline are
# marked with Tab, and the command line the binding inserts is run, so the
# shell itself shows that each name arrived as one word, exactly.
# Usage: ctrl_t_test.sh SIFTKIT_HOST SIFTKIT_LIBRARY
set -u
bindings=$(cd "$(dirname "$0")/../../shell" && pwd)
. "$(dirname "$0")/../scratch.sh"
. "$(dirname "$0")/shell_terminal.sh"
work=$scratch
cp "$1" "$2" "$work/"
: >"$work/siftkit.ini"
cd "$work" || exit 2
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color

names=("a b.txt" "it's.md" 'price $5.txt' 'say "hi".txt' "$(printf 'two\nlines.txt')")
mkdir tree
for n in "${names[@]}"; do : >"tree/$n"; done
# What the inserted words must be: every name once, NUL-ended, sorted.
expected=$(printf '%s\0' "${names[@]}" | sort -z | od -An -c)

for shell in "bash --norc --noprofile -i" "zsh -f -i" "fish --no-config -i"; do
  name=${shell%% *}
  current="$name: Ctrl-T with ${#names[@]} marked entries inserts ${#names[@]} quoted words"
  rm -f out rc
  start_terminal "ctrlt-$name" 100 "cd tree &&
    env -i HOME=\"$work\" TERM=\"$TERM\" LANG=C.UTF-8 PATH=\"$work:/usr/bin:/bin\" $shell; echo \$? >../rc; sleep 60"
  settle
  keys "source '$bindings/key-bindings.$name'" Enter
  settle
  keys "printf '%s\\0' " C-t
  shows "/${#names[@]} of ${#names[@]}"
  for _ in "${names[@]}"; do keys Tab; done
  shows "(${#names[@]} marked)"
  keys Enter
  # Back in the shell, with the words inserted; run the line.
  shows "price"
  keys " | sort -z | od -An -c >../out" Enter exit Enter
  for ((i = 0; i < 200; i++)); do [ -s rc ] && break; sleep 0.05; done
  got=$(cat out)
  [ "$got" = "$expected" ] || fail "the command line gave
$got
expected
$expected"
done

[ "$failures" -eq 0 ] && echo "Ctrl-T bindings: all passed"
exit $((failures != 0))
