#!/bin/bash
# The Windows host's picker as a whole, in Wine's console inside a tmux
# terminal: Wine draws the console's screen buffer on the terminal and turns
# its keys into console input records. Wine reads keys only from a terminal
# on standard input, so the picker runs over a directory here; the picker
# over piped input is covered by the scripted-input tests.
# Usage: console_test.sh SIFTKIT_HOST_EXE WINE_RUN
set -u
. "$(dirname "$0")/../scratch.sh"
. "$(dirname "$0")/terminal.sh"
work=$scratch
at_exit=stop_terminal
host=$1
wine_run=$2
show_steps=600
cd "$work" || exit 2
mkdir -p wd/sub && touch wd/alpha wd/beta wd/a-file-name-far-too-long-for-forty-columns-of-a-console.txt
# wine_host OPTIONS: the host under Wine in a 40 x 8 terminal, its history
# here rather than in the shared prefix.
wine_host() { run 40 8 "$wine_run '$host' --history hist $1"; }

current="a directory: folders with '/', a long name keeps its end, Enter prints DIR\\name"
wine_host "-i wd"
shows "/5 of 5" && shows "../" && shows "sub/" && shows "..g-for-forty-columns-of-a-console.txt"
keys bet
shows "/1 of 5"
keys Enter
ends 0 'wd\beta'

current="Alt-b moves by a word, Esc quits"
wine_host "-i wd"
shows "/5 of 5"
keys ta M-b x
shows "> xta"
keys Escape
ends 130 ""

current="Ctrl-C quits"
wine_host "-i wd"
shows "/5 of 5"
keys C-c
ends 130 ""

current="without a history Ctrl-N moves down, Ctrl-P up; Shift-Tab marks and moves up"
wine_host "--no-history -m -i wd"
shows "/5 of 5"
keys C-n C-n C-n C-p BTab
shows "(1 marked)"
keys Enter
ends 0 'wd\alpha'

current="Enter with nothing matching exits 1"
wine_host "-i wd"
shows "/5 of 5"
keys zzz
shows "/0 of 5"
keys Enter
ends 1 ""

current="a folder entered with Right and left with Left; Ctrl-P recalls the filter; --expect f2"
wine_host "-i wd"
shows "/5 of 5"
keys sub Right
shows 'in wd\sub\' && shows "/1 of 1"
keys Left
shows 'in wd\' && shows "/5 of 5"
keys alp Enter
ends 0 'wd\alpha'
wine_host "--expect f2 -i wd"
shows "/5 of 5"
keys C-p
shows "> alp" && shows "/1 of 5"
keys F2
ends 0 "$(printf 'f2\nwd\\alpha')"

current="--bind: Enter moves down, Ctrl-Y accepts; --expect enter names Enter"
wine_host "--bind enter:down,ctrl-y:accept -i wd"
shows "/5 of 5"
keys Enter Enter
shows "3/5 of 5"
keys C-y
ends 0 'wd\alpha'
wine_host "--expect enter -i wd"
shows "/5 of 5"
keys bet Enter
ends 0 "$(printf 'enter\nwd\\beta')"

# The console's colours as Wine hands them to the terminal (capture-pane -e):
# with colours a bright cyan prompt, a bright magenta mark and the selected
# row on blue; with NO_COLOR the console's attributes only: bright (its bold)
# and the selected row's colours swapped.
esc=$'\e'
for no_colour in "" 1; do
  current="the console's looks with NO_COLOR='$no_colour'"
  run 40 8 "env NO_COLOR=$no_colour $wine_run '$host' --history hist -m -i wd"
  shows "1/5 of 5"
  keys Tab
  shows "(1 marked)"
  screen -e >look
  if [ -z "$no_colour" ]; then
    grep -qF "$esc[96m>" look && grep -qF " $esc[95m*" look && grep -qF "$esc[44m> .." look ||
      fail "no colours in: $(cat -v look)"
  else
    grep -qF "$esc[97m>" look && grep -qF " $esc[97m*" look && ! grep -qE "$esc\[(4[0-7]|9[0-6]|3[1-7])m" look ||
      fail "colours in: $(cat -v look)"
  fi
  echo "$current:" && sed -n '1,5p' look | cat -v | sed 's/^/  | /'
  keys Escape
  ends 130 ""
done

[ "$failures" -eq 0 ] && echo "console host: all passed"
exit $((failures != 0))
