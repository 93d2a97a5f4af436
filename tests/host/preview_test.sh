#!/bin/bash
# The picker's preview and its inline screen in a real terminal that tmux
# drives: the preview beside and below the list with entries full of shell
# characters, a slow preview ended when the selection moves or the picker
# ends, the preview of a directory's files and folders, and --height keeping
# the lines above it.
# Usage: preview_test.sh SIFTKIT_HOST SIFTKIT_LIBRARY
set -u
. "$(dirname "$0")/../scratch.sh"
. "$(dirname "$0")/terminal.sh"
work=$scratch
at_exit=stop_terminal
cp "$1" "$2" "$work/"
host=$work/$(basename "$1")
: >"$work/siftkit.ini"
cd "$work" || exit 2
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color XDG_STATE_HOME=$work/state

# children: the processes whose parent is the host (the one process whose
# command line starts with its path), with their state.
children() { ps -o stat=,args= --ppid "$(pgrep -f -- "^$host " | head -1)" 2>/dev/null; }

# Entries that would run something if the command line took them as text.
printf '%s\0' "it's" "\$(touch pwned1)" "a;touch pwned2" "-n" "two
lines" "\`touch pwned3\`" >odd

current="preview beside the list: each entry reaches the command as it is"
run 80 14 "$host --read0 --preview 'printf \"<%s>\\n\" {}; echo on-stderr >&2' <odd"
shows "<it's>" && shows "on-stderr" && shows "│"
for expected in '<$(touch pwned1)>' '<a;touch pwned2>' '<./-n>' '<two' '<`touch pwned3`>'; do
  keys Down
  shows "$expected"
done
# The list keeps the left half: the border stands in column 41 on every line.
[ "$(screen | sed -E 's/^(.{40})(.).*/\2/' | sort -u)" = "│" ] || fail "the border is not in column 41"
keys Enter
ends 0 '`touch pwned3`'
ls pwned* 2>/dev/null && fail "an entry ran as a command: $(ls pwned*)"

current="preview below the list, its control sequences left out"
printf '%s\n' red plain >two
run 60 14 "$host --preview \"printf '\\033[2J\\033]0;title\\007\\033[31m%s\\033[0m<\\n' {}\" --preview-window down:50% <two"
shows "red<" && shows "────"
screen -e | grep -q $'\e\\[31m' && fail "the command's colour reached the terminal"
# The list on the upper seven lines; the border line and the preview below.
screen | sed -n 8p | grep -q '^────' || fail "the border is not on line 8"
screen | sed -n 9p | grep -q '^red<' || fail "the preview is not below the border"
keys Down
shows "plain<"
keys Escape
ends 130 ""

current="a slow preview is ended when the selection moves and when the picker ends"
printf '%s\n' slow quick >moving
rm -f marker.slow
run 60 12 "$host --preview 'sleep 1.5; touch marker.{}; echo done {}' <moving"
shows "/2 of 2"
keys Down
shows "done quick"
sleep 2
[ -e marker.slow ] && fail "the preview of the entry left still ran to its end"
children | grep -q . && fail "the host keeps children: $(children)"
keys Up
sleep 0.3
keys Escape
ends 130 ""
sleep 2
[ -e marker.slow ] && fail "the preview still ran after the picker ended"

current="an endless preview is read up to its bound and ended, no child left"
run 60 12 "$host --preview 'yes line-of-{}' <moving"
shows "line-of-slow"
sleep 0.5
children | grep -q . && fail "the endless command still runs: $(children)"
keys Escape
ends 130 ""

current="the preview of a directory's entries: a text file, a binary file, a folder, a named pipe"
mkdir -p tree/folder && printf 'first line\nsecond line\n' >tree/notes.txt && printf 'x\0y\0z' >tree/image.bin
touch tree/folder/inside.txt && mkfifo tree/pipe
run 80 12 "$host -i tree --preview-window right:50%"
shows "/5 of 5"
keys folder
shows "inside.txt"
keys C-u notes
shows "second line"
keys C-u image
shows "binary file, 5 bytes"
keys C-u pipe
shows "(not a regular file)"
keys Enter
ends 0 "tree/pipe"

current="--height 10: drawn below the shell's lines, which stay; cleared on the way out"
printf '%s\n' /d/report.txt /d/readme.md /d/other.txt /d/notes.txt /d/recipe.txt >five
run 60 24 "seq 101 105 >/dev/tty; $host --height 10 <five; s=\$?; echo after-the-picker >/dev/tty; (exit \$s)"
shows "/5 of 5"
screen >before
[ "$(head -5 before)" = "$(seq 101 105)" ] || fail "the lines above the picker are gone"
sed -n 6p before | grep -q '^>' || fail "the prompt is not on the line below them"
[ "$(sed -n '16,$p' before | tr -d ' \n')" = "" ] || fail "the picker drew below its ten lines"
keys rec Enter
ends 0 "/d/recipe.txt"
shows "after-the-picker"
[ "$(screen | head -6)" = "$(seq 101 105; echo after-the-picker)" ] || fail "the lines used were not cleared"

current="--height near the bottom scrolls the shell's lines up, keeping them"
run 60 12 "seq 201 211 >/dev/tty; $host --height 5 <five; s=\$?; echo after >/dev/tty; (exit \$s)"
shows "/5 of 5"
# Eleven lines printed, five needed: the terminal scrolled by four.
[ "$(screen | head -7)" = "$(seq 205 211)" ] || fail "the lines above were not kept"
screen | sed -n 8p | grep -q '^>' || fail "the prompt is not below them"
keys Escape
ends 130 ""
shows "after"
[ "$(screen | sed -n 8p)" = "after" ] || fail "the cursor was not put back where the picker began"

stop_terminal
[ "$failures" -eq 0 ] && echo "preview and inline screen: all passed"
exit $((failures != 0))
