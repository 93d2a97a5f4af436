#!/bin/bash
# The interactive host in a real terminal: tmux runs it in a detached session
# of a fixed size, send-keys types, capture-pane reads the screen.
# Usage: interactive_test.sh SIFTKIT_HOST SIFTKIT_LIBRARY BLOCKING_PLUGIN
set -u
bindings=$(cd "$(dirname "$0")/../../shell" && pwd)
. "$(dirname "$0")/../scratch.sh"
. "$(dirname "$0")/terminal.sh"
work=$scratch
producer=""
stop_all() {
  stop_terminal
  [ -z "$producer" ] || kill "$producer" 2>/dev/null
}
at_exit=stop_all
# A copy of the host and its library, so the presets it saves stay here.
cp "$1" "$2" "$work/"
host=$work/$(basename "$1")
: >"$work/siftkit.ini"
cd "$work" || exit 2
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color
# The default history lands here, not in the tester's home.
export XDG_STATE_HOME=$work/state
printf '%s\n' /d/report.txt /d/readme.md /d/other.txt /d/notes.txt /d/recipe.txt >five

current="narrowing and widening as one types and deletes"
run 60 12 "$host <five"
shows "/5 of 5"
keys r e
shows "/3 of 5" && lacks "other.txt"
keys p
shows "/1 of 5" && shows "report.txt" && lacks "readme.md"
keys BSpace
shows "/3 of 5" && shows "readme.md"
keys C-u
shows "/5 of 5" && shows "other.txt"
keys Enter
ends 0 "/d/report.txt"

current="negation and alternatives"
run 60 12 "$host <five"
shows "/5 of 5"
keys '!re'
shows "/2 of 5" && shows "other.txt" && shows "notes.txt" && lacks "report.txt"
keys C-u 'notes|recipe'
shows "/2 of 5" && shows "recipe.txt" && lacks "other.txt"
keys Down Enter
ends 0 "/d/recipe.txt"

current="editing in the prompt: Home, Delete, End, Ctrl-W, Left"
run 60 12 "$host <five"
shows "/5 of 5"
keys xrep Home DC
shows "> rep" && shows "/1 of 5"
keys End ' zz'
shows "/0 of 5"
keys C-w
shows "/1 of 5"
keys C-u ote Left Left Left n
shows "> note" && shows "/1 of 5" && shows "notes.txt"
keys Enter
ends 0 "/d/notes.txt"

current="a filter wider than the screen keeps its end in sight"
run 20 6 "$host <five"
shows "/5 of 5"
keys "abcdefghijklmnopqrstuvwxyz"
shows "> jklmnopqrstuvwxyz" && lacks "> abc"
keys Home
shows "> abcdefghijklmnopq"
keys Escape
ends 130 ""

current="a bracketed paste is filter text: its line end does not accept"
run 60 12 "$host <five"
shows "/5 of 5"
tmux -L "$socket" set-buffer "$(printf 'reci\npe')"
tmux -L "$socket" paste-buffer -p -t t
shows "> reci pe" && shows "/1 of 5"
keys Enter
ends 0 "/d/recipe.txt"

current="a preset saved, then recalled by another run"
run 60 12 "$host <five"
shows "/5 of 5"
keys 'me>a'
shows "/1 of 5" && shows "readme.md"
keys Escape
ends 130 ""
grep -q '^a=me$' siftkit.ini || fail "siftkit.ini holds no preset a=me: $(cat siftkit.ini)"
run 60 12 "$host <five"
shows "/5 of 5"
keys '>a'
shows "/1 of 5" && shows "readme.md"
keys Enter
ends 0 "/d/readme.md"

current="wide characters take two cells, combining marks none"
printf '%s\n' "/d/一二三四五六七八九十.txt" "/d/$(printf 'e\xcc\x81%.0s' 1 2 3 4 5 6 7 8 9)xyz" >wide
run 20 6 "$host <wide"
shows "/2 of 2"
# 18 cells beside the two of the margin: the name's end, six wide
# characters and ".txt", after "..".
shows "> ..五六七八九十.txt" && lacks "四"
# Nine accented letters and xyz fit in 12 cells.
shows "xyz"
keys C-c
ends 130 ""

current="multi-select: Tab marks, Enter prints the marked entries in order"
run 60 12 "$host -m <five"
shows "/5 of 5"
keys Tab Down Tab
shows "(2 marked)"
keys Enter
ends 0 "$(printf '/d/report.txt\n/d/other.txt')"

current="a filter the library gives up is told in the status line, while it is the filter typed"
long=$(printf 'a%.0s' $(seq 40))
printf '/d/%s!\n/d/aaa\n/d/%s!\n' "$long" "$long" >costly
run 120 8 "$host <costly"
shows "/3 of 3"
keys '?(a+)+$'
shows "/1 of 3  Filter given up: \"?(a+)+\$\": an entry needs more than" && shows "/d/aaa"
keys BSpace
shows "/3 of 3" && lacks "Filter given up"
keys '$'
shows "Filter given up"
keys Enter
ends 0 "/d/aaa"

# A pass over a million entries takes long enough to be seen mid-way, on one
# thread (split over the cores the library answers these filters too fast to
# be caught); the few names the filters below match all lie at its end.
{ seq 1000000 | sed 's|^|/d/file|'; seq 20 | sed 's|^|/d/target|'; } >big
# settles COUNT: waits until the pass has ended with COUNT of the big rows.
# grouped N: N with its thousands set apart, as the count line shows it.
grouped() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }
settles() {
  local i line
  for ((i = 0; i < show_steps; i++)); do
    line=$(screen | sed -n 2p)
    [[ $line == "  "*"/$(grouped "$1") of 1,000,020" ]] && return 0
    sleep 0.05
  done
  fail "the pass never ended with $1 rows"
  return 1
}

# watch_pass KEY: types KEY and reads the screen until the pass has ended;
# the screens seen land in seen.N, their count in watched, those taken
# while a pass ran in running. A capture can fall amid the writing of a
# frame: the checks read only those the next capture repeats (stable N).
watch_pass() {
  local i status
  keys "$1"
  watched=0 running=0
  for ((i = 0; i < 2000; i++)); do
    screen >"seen.$watched"
    status=$(sed -n 2p "seen.$watched")
    watched=$((watched + 1))
    case $status in *...*) running=$((running + 1)) ;; *) [ "$i" -gt 0 ] && break ;; esac
  done
}
stable() { cmp -s "seen.$1" "seen.$(($1 + 1))"; }

current="no empty flash: the screen keeps its rows until the new pass has its own"
run 60 12 "$host --threads 1 <big"
settles 1000020
flashes=0 mid_pass=0
for key in t a r g e; do
  watch_pass "$key"
  mid_pass=$((mid_pass + running))
  for ((n = 0; n < watched; n++)); do
    { ! stable "$n" || [ -n "$(sed -n 3p "seen.$n")" ]; } && continue
    flashes=$((flashes + 1))
    echo "  an empty list after typing $key:" && sed 's/^/  | /' "seen.$n"
  done
done
shows "/20 of 1,000,020" && shows "/d/target1"
[ "$flashes" -eq 0 ] || fail "$flashes screens showed an empty list"
# Else the check above saw nothing but ended passes.
[ "$mid_pass" -gt 0 ] || fail "no screen was taken while a pass ran"
echo "no empty flash: $mid_pass screens taken while a pass ran"
keys Escape
ends 130 ""

# One thread or several: the same screen, rows in the same order, for a
# filter that matches few and one that matches many; and a key typed while
# the threads are mid-pass leaves the screen of the filter typed last.
for filter in target1 file99; do
  for threads in 1 4; do
    current="--threads $threads: the rows of $filter"
    run 60 12 "$host --threads $threads <big"
    settles 1000020
    keys "$filter"
    case $filter in target1) settles 11 ;; file99) settles 11111 ;; esac
    screen >"rows.$threads"
    keys Down Down Enter
    ends 0 "$(grep -F "$filter" big | sed -n 3p)"
  done
  current="--threads: the rows of $filter over 4 threads are those of 1"
  cmp -s rows.1 rows.4 || { fail "the screens differ"; diff rows.1 rows.4 | sed 's/^/  | /'; }
done
current="--threads 4: a key mid-pass leaves the screen of the filter typed last"
run 60 12 "$host --threads 4 <big"
settles 1000020
keys file5
shows "> file5"
keys C-u target2
settles 2 && shows "  /d/target20" && lacks "/d/file"
keys Escape
ends 130 ""

# remembered_first COUNT ROW: after watch_pass, every screen taken while
# the pass ran showed COUNT rows and ROW among them, and some screen did
# (with "may-miss", a pass that ended before a whole screen was read is
# only counted in seen_mid_pass, for the caller to try again).
seen_mid_pass=0
remembered_first() {
  local n checked=0
  for ((n = 0; n < watched; n++)); do
    { stable "$n" && grep -qF -- "..." "seen.$n"; } || continue
    checked=$((checked + 1))
    grep -qF -- "/$(grouped "$1") of 1,000,020" "seen.$n" && sed 's/ *│$//' "seen.$n" | grep -qxF -- "$2" && continue
    fail "while the pass ran the screen did not show the remembered rows:"
    sed 's/^/  | /' "seen.$n"
    return
  done
  seen_mid_pass=$checked
  [ "$checked" -gt 0 ] || [ "${3-}" = may-miss ] || fail "no screen was taken while the confirming pass ran"
  [ "$checked" -eq 0 ] || echo "$current: $checked screens while the pass ran"
}

current="recent results: Backspace to a filter seen shows its rows while the pass confirms them"
run 60 12 "$host --threads 1 <big"
settles 1000020
keys target1
settles 11
# A pass over a million entries takes a few tens of milliseconds, a screen
# read through tmux several: on a busy machine one Backspace may end its
# pass before a whole screen was read, so it is tried a few times. Every
# screen read during a pass must show the remembered rows.
for ((try = 1; try <= 8; try++)); do
  keys 5
  settles 1
  watch_pass BSpace
  remembered_first 11 "  /d/target10" may-miss
  settles 11
  [ "$seen_mid_pass" -gt 0 ] && break
done
[ "$seen_mid_pass" -gt 0 ] || fail "no screen was taken while the confirming pass ran, in $((try - 1)) tries"
keys Escape
ends 130 ""

current="recent results are a first screen: a preset redefined is shown once the pass has ended"
: >siftkit.ini
run 60 12 "$host --threads 1 <big"
settles 1000020
keys 'target1>a'
settles 11
keys C-u '>a'
settles 11
keys C-u 'target2>a'
settles 2
grep -q '^a=target2$' siftkit.ini || fail "siftkit.ini holds no preset a=target2: $(cat siftkit.ini)"
keys C-u '>'
shows "> >" && settles 1000020
watch_pass a
remembered_first 11 "  /d/target10"
settles 2 && shows "  /d/target20" && lacks "/d/target10"
keys Escape
ends 130 ""
: >siftkit.ini

current="Enter with no match exits 1"
run 60 12 "$host <five"
shows "/5 of 5"
keys zzz
shows "/0 of 5"
keys Enter
ends 1 ""

current="Ctrl-G exits 130"
run 60 12 "$host <five"
shows "/5 of 5"
keys C-g
ends 130 ""

current="--query starts with a filter"
run 60 12 "$host --query note <five"
shows "/1 of 5" && shows "> note"
keys Enter
ends 0 "/d/notes.txt"

current="--select-1 prints a single match without a screen, --exit-0 exits 1 on none"
run 60 12 "$host --select-1 --query recipe <five"
ends 0 "/d/recipe.txt"
run 60 12 "$host --exit-0 --query zzz <five"
ends 1 ""

current="an error exits 2"
run 60 12 "$host -i /nonexistent 2>err"
ends 2 ""
grep -q "No such file or directory" err || fail "no reason given: $(cat err)"

current="standard input that cannot be read says why, on the screen and at the end"
run 70 12 "$host -i --stdin </ 2>err"
shows "cannot read standard input: Is a directory"
keys Escape
ends 130 ""
grep -qx "siftkit-host: cannot read standard input: Is a directory" err || fail "stderr: $(cat err)"

current="a directory listing, -0 on output (a NUL shown as @), the entry as a path to open"
mkdir -p dir/sub && touch dir/alpha dir/beta
run 60 12 "$host -0 -i dir"
shows "/4 of 4" && shows "../" && shows "sub/"
keys bet
shows "/1 of 4"
keys Enter
ends 0 "dir/beta@"

current="a folder is printed as the directory as typed joined with its name"
for typed in "$work/dir" "$work/dir/" "."; do
  run 60 12 "(cd dir && exec $host -i '$typed')"
  shows "/4 of 4"
  keys sub
  shows "/1 of 4" && shows "sub/"
  keys Enter
  ends 0 "${typed%/}/sub"
done

current="folders entered and left: Right and Ctrl-L in, Left and Ctrl-H up, the folder shown"
mkdir -p nav/src/deep && touch nav/readme nav/src/main.c nav/src/deep/leaf.txt
run 60 12 "$host -i nav"
shows "in nav/" && shows "/3 of 3"
keys src
shows "/1 of 3"
keys Right
shows "in nav/src/" && shows "/3 of 3" && shows "main.c" && shows "deep/" && lacks "readme"
keys C-l
# Ctrl-L on the selected "..": back up.
shows "in nav/" && shows "readme"
keys deep
shows "/0 of 3"
keys C-u src C-l deep C-l
shows "in nav/src/deep/" && shows "leaf.txt"
keys Left
shows "in nav/src/" && shows "main.c" && shows "> deep/"
keys C-h
shows "in nav/" && shows "readme" && shows "> src/"
# With a filter Left moves the cursor and Ctrl-H deletes.
keys xrdme Home Right C-h Left Left
shows "> rdme" && shows "in nav/"
keys End BSpace BSpace BSpace BSpace src Right m
shows "in nav/src/" && shows "/1 of 3"
keys Enter
ends 0 "nav/src/main.c"

current="a folder gone since it was listed says why, and the listing stays"
mkdir -p shifting/gone
run 70 12 "$host -i shifting"
shows "/2 of 2"
rmdir shifting/gone
keys gone Right
shows "cannot read shifting/gone: No such file or directory" && shows "in shifting/"
keys Escape
ends 130 ""

current="--prompt, --header, --print-query"
run 60 12 "$host --prompt 'pick> ' --header 'Files to open' --print-query <five"
shows "pick>" && shows "Files to open"
keys note
shows "pick> note" && shows "/1 of 5"
keys Enter
ends 0 "$(printf 'note\n/d/notes.txt')"
run 60 12 "$host --print-query <five"
keys zzz
shows "/0 of 5"
keys Enter
ends 1 "zzz"

current="--expect: the key that chose first, an empty line for Enter"
for key in C-o M-x F2 Enter; do
  case $key in C-o) name=ctrl-o ;; M-x) name=alt-x ;; F2) name=f2 ;; Enter) name="" ;; esac
  run 60 12 "$host --expect ctrl-o,alt-x,f2 <five"
  shows "/5 of 5"
  keys Down "$key"
  ends 0 "$(printf '%s\n/d/readme.md' "$name")"
done
run 60 12 "$host -i --expect ctrl-q,bogus <five 2>err"
ends 2 ""
grep -q "unknown key 'bogus'" err || fail "no reason given: $(cat err)"

current="--bind: keys do the actions named, Enter (a carriage return here) among them"
run 60 12 "$host --bind 'enter:down,ctrl-y:accept' --bind j:down --bind 'ctrl-e:kill-line' <five"
shows "/5 of 5"
keys Enter j
shows "  3/5 of 5"
keys note Left Left C-e
shows "> no" && shows "/1 of 5"
keys C-y
ends 0 "/d/notes.txt"
# Enter, Tab and Esc come as control characters here: named, they are those.
for key in Enter Tab; do
  run 60 12 "$host --expect enter,tab,esc <five"
  shows "/5 of 5"
  keys Down "$key"
  ends 0 "$(printf '%s\n/d/readme.md' "${key,,}")"
done
for bad in "ctrl-q|'ctrl-q' is not KEY:ACTION" "ctrl-q:bogus|unknown action 'bogus'" \
  "hyper-x:accept|unknown key 'hyper-x'"; do
  run 60 12 "$host -i --bind '${bad%%|*}' <five 2>err"
  ends 2 ""
  [ "$(cat err)" = "siftkit-host: --bind: ${bad#*|}; try --help" ] || fail "for --bind '${bad%%|*}': $(cat err)"
done

current="a path too long for the line keeps its name and gives up its start"
deep=/usr/share/doc/some/very/deep/folder/structure/with/many/levels/report-final.txt
printf '%s\n' "$deep" /d/short.txt >deep
run 40 8 "$host <deep"
shows "/2 of 2"
# 38 cells beside the margin: ".." and the last 36 of the path.
shows "> ..re/with/many/levels/report-final.txt" && shows "  /d/short.txt"
keys Enter
ends 0 "$deep"

current="Alt-b, Alt-f move by word, Alt-d and Alt-Backspace delete one, other Alt keys do nothing"
run 60 12 "$host <five"
shows "/5 of 5"
keys "one two" M-b x
shows "> one xtwo"
keys M-f y
shows "> one xtwoy"
keys Home M-d
shows ">  xtwoy"
keys End M-BSpace z
shows ">  z"
keys M-q M-Left w
shows ">  zw"
keys C-u o
shows "> o"
keys Escape
ends 130 ""

current="without a history Ctrl-J and Ctrl-N move down, Ctrl-K and Ctrl-P up"
run 60 12 "$host --no-history <five"
shows "/5 of 5"
keys C-j C-j C-k C-n C-p C-j
shows "> /d/other.txt"
keys C-k Enter
ends 0 "/d/readme.md"

current="the history: Ctrl-P and Ctrl-N recall accepted filters, Up, Down, Ctrl-J, Ctrl-K move the list"
export XDG_STATE_HOME=$work/fresh
for filter in note recip recip; do
  run 60 12 "$host <five"
  keys "$filter"
  shows "/1 of 5"
  keys Enter
  ends 0 "$(grep "$filter" five)"
done
# Once each, in the default place, made private.
[ "$(cat fresh/siftkit/history)" = "$(printf 'note\nrecip')" ] || fail "history: $(cat fresh/siftkit/history)"
[ "$(stat -c %a fresh/siftkit)" = 700 ] || fail "state directory mode $(stat -c %a fresh/siftkit)"
run 60 12 "$host <five"
keys r e
shows "/3 of 5"
keys C-p
shows "> recip" && shows "/1 of 5"
keys C-p
shows "> note" && shows "notes.txt"
keys C-n C-n
shows "> re" && shows "/3 of 5"
keys Down C-j C-k
shows "> /d/readme.md"
keys Enter
ends 0 "/d/readme.md"
[ "$(tail -1 fresh/siftkit/history)" = "re" ] || fail "history: $(cat fresh/siftkit/history)"
# Esc keeps no filter.
run 60 12 "$host <five"
keys zzz Escape
ends 130 ""
grep -q zzz fresh/siftkit/history && fail "a filter left by Esc was kept"
export XDG_STATE_HOME=$work/state

current="--history FILE: a link or another user's file is not followed or written"
echo secret >target
ln -s target linked
run 60 12 "$host -i --history linked <five 2>err"
keys note Enter
ends 0 "/d/notes.txt"
[ "$(cat target)" = secret ] || fail "the link's target was written: $(cat target)"
grep -q "history not kept: .*linked is a link that is not followed" err || fail "stderr: $(cat err)"
if [ "$(id -u)" = 0 ]; then
  echo their >theirs && chown nobody theirs
  run 60 12 "$host -i --history '$work/theirs' <five 2>err"
  keys C-p
  shows "> " && lacks "> their"
  keys note Enter
  ends 0 "/d/notes.txt"
  [ "$(cat theirs)" = their ] || fail "another user's history was written: $(cat theirs)"
  grep -q "belongs to another user" err || fail "stderr: $(cat err)"
fi
run 60 12 "$host --history own --no-history <five"
keys note Enter
ends 0 "/d/notes.txt"
[ -e own ] && fail "--no-history wrote a history"

current="Shift-Tab marks and moves up; the marked come out in the order they were marked"
run 60 12 "$host -m <five"
shows "/5 of 5"
keys Down Down BTab
shows "(1 marked)" && shows "> /d/readme.md" && shows " */d/other.txt"
keys BTab
shows "(2 marked)" && shows "> /d/report.txt" && shows " */d/readme.md"
keys Enter
ends 0 "$(printf '/d/other.txt\n/d/readme.md')"

current="a resize is redrawn at once"
seq 1 20 | sed 's|^|/d/entry|' >twenty
run 40 6 "$host <twenty"
shows "entry4" && lacks "entry5"
tmux -L "$socket" resize-window -t t -x 40 -y 12
shows "entry10"
keys Escape
ends 130 ""

current="streaming input: the count grows while the producer runs"
mkfifo feed
(echo /d/first; sleep 0.5; echo /d/second; sleep 0.5; echo /d/third; sleep 30) >feed &
producer=$!
run 60 12 "$host <feed"
shows "/1 of 1 +"
keys second
shows "/1 of 3 +"
keys Enter
ends 0 "/d/second"
kill "$producer" 2>/dev/null
producer=""

current="SIGTERM restores the terminal and exits 143"
run 60 12 "$host <five & echo \$! >pid; wait \$!"
shows "/5 of 5"
kill -TERM "$(cat pid)"
ends 143 ""

# Suspension needs a shell with job control: an interactive bash, the host
# typed into it as a user would.
for how in "SIGTSTP" "Ctrl-Z"; do
  current="suspended by $how, then fg: the shell's screen while stopped, ours back on resume"
  rm -f hout hrc
  run 60 12 "env -i HOME=\"$work\" TERM=\"$TERM\" LANG=C.UTF-8 PATH=/usr/bin:/bin PS1='$ ' bash --norc --noprofile -i"
  # One job: bash would take a stop of the host for its exit and go on.
  keys "echo \$\$ >shellpid; sh -c '$host <five >hout; echo \$? >hrc'" Enter
  shows "/5 of 5"
  keys rep
  shows "/1 of 5"
  if [ "$how" = SIGTSTP ]; then kill -TSTP "$(pgrep -P "$(pgrep -P "$(cat shellpid)")")"; else keys C-z; fi
  shows "Stopped" && lacks "/1 of 5"
  [ "$(mouse_modes)" = 00 ] || fail "the mouse reporting left on for the shell: $(mouse_modes)"
  keys fg Enter
  shows "/1 of 5"
  [ "$(mouse_modes)" = 11 ] || fail "no mouse reporting after resuming: $(mouse_modes)"
  keys o
  shows "> repo"
  keys Enter
  for ((i = 0; i < 200; i++)); do [ -s hrc ] && break; sleep 0.05; done
  [ "$(cat hrc 2>/dev/null)" = 0 ] && [ "$(cat hout)" = /d/report.txt ] || fail "after resuming: status $(cat hrc 2>/dev/null), output $(cat hout 2>/dev/null)"
done

# A content plug-in whose call never returns: every way out still restores
# the terminal and ends with its status, without waiting on the call.
# A library of its own, with the settings beside it that name the plug-in.
mkdir -p stuck && cp "$2" stuck/
printf '[wdx]\nwdx_text_plugin1=f@%s\n' "$3" >stuck/siftkit.ini
for how in Escape C-c SIGTERM "Enter Escape"; do
  current="leaving by $how while a plug-in call is stuck"
  rm -f calls.log
  run 60 12 "SIFTKIT_FIXTURE_LOG=$work/calls.log $host --library $work/stuck/$(basename "$2") -i dir &
    echo \$! >pid; wait \$!"
  shows "/4 of 4"
  # In no name: the plug-in is asked.
  keys q
  for ((i = 0; i < 200; i++)); do grep -q "blocking GetValueW" calls.log 2>/dev/null && break; sleep 0.05; done
  grep -q "blocking GetValueW" calls.log 2>/dev/null || fail "the plug-in was never called"
  shows "..."
  started=$(date +%s%N)
  case $how in
    SIGTERM) kill -TERM "$(cat pid)"; expected=143 ;;
    *) keys $how; expected=130 ;;
  esac
  ends "$expected" ""
  echo "left by $how while stuck: exit $(cat rc) after $((($(date +%s%N) - started) / 1000000)) ms (polled every 50 ms)"
done

current="typed fast, Enter takes the entry the filter selects"
run 60 12 "$host <five"
keys 'recip' Enter
ends 0 "/d/recipe.txt"

current="the selected row's place in the count line, a scroll bar at the right edge"
{ seq 29 | sed 's|^|/d/file|'; echo "/d/一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十.txt"; } >thirty
# bar_rows: the rows of the list (screen lines 3 to 12) whose last cell, the
# 60th in display width, is the bar.
bar_rows() {
  screen | sed -n '3,12p' | while IFS= read -r line; do
    [[ $line == *│ ]] && [ "$(printf '%s' "$line" | wc -L)" -eq 60 ] && printf 'b' || printf '.'
  done
}
run 60 12 "$host <thirty"
shows "  1/30 of 30"
[ "$(bar_rows)" = "bbb......." ] || fail "the bar on the first page: $(bar_rows)"
keys PgDn
shows "  11/30 of 30"
keys PgDn PgDn
shows "  30/30 of 30" && shows "> ..六七八九十一二三四五六七八九十一二三四五六七八九十.txt"
[ "$(bar_rows)" = ".......bbb" ] || fail "the bar on the last page: $(bar_rows)"
echo "$current: the last page:" && screen -e | sed -n '2p;10,12p' | cat -v | sed 's/^/  | /'
keys Up
shows "  29/30 of 30"
keys 3
shows "  1/3 of 30"
[ "$(bar_rows)" = ".........." ] || fail "a list that fits shows a bar: $(bar_rows)"
keys Escape
ends 130 ""

# SGR reports as a terminal sends them: press and release of the left
# button, a notch of the wheel, at column and row counted from 1.
click() { keys -l $'\e'"[<0;$1;$2M" $'\e'"[<0;$1;$2m"; }
wheel() { keys -l $'\e'"[<$((63 + $1));$2;$3M"; }
# The list's first row on screen (line 3), without the margin.
first_row() { screen | sed -n '3p' | sed 's/^..//; s/ *│*$//'; }
current="the mouse: a click selects, the wheel scrolls 3 rows, a double click chooses"
run 60 12 "$host <thirty"
shows "  1/30 of 30"
[ "$(mouse_modes)" = 11 ] || fail "no mouse reporting while open: $(mouse_modes)"
click 8 5
shows "  3/30 of 30"
# The prompt and the count line select nothing and type nothing.
click 3 1
click 3 2
click 3 2
shows "  3/30 of 30"
[ "$(screen | sed -n 1p)" = ">" ] || fail "the prompt after clicks on it: $(screen | sed -n 1p)"
wheel 2 8 5
shows "  6/30 of 30"
[ "$(first_row)" = /d/file4 ] || fail "after a notch down the list starts at $(first_row)"
wheel 1 8 5
shows "  3/30 of 30"
[ "$(first_row)" = /d/file1 ] || fail "after a notch up the list starts at $(first_row)"
wheel 2 8 5
shows "  6/30 of 30"
click 20 4
click 20 4
ends 0 "/d/file5"

current="--no-mouse: the terminal keeps the mouse"
run 60 12 "$host --no-mouse <thirty"
shows "  1/30 of 30"
[ "$(mouse_modes)" = 00 ] || fail "mouse reporting asked for: $(mouse_modes)"
keys Down Enter
ends 0 "/d/file2"

# The looks as tmux gives them back (capture-pane -e).
esc=$'\e'
prompt_colour="$esc[1m$esc[36m>" mark_colour="$esc[1m$esc[35m*" selected_colour="$esc[1m$esc[37m$esc[44m>"
any_colour="$esc\[(3[0-7]|4[0-7])m"
# looks ENV: the picker over five entries, the first marked, the second
# selected, run with ENV; its screen with the escape sequences lands in look.
looks() {
  run 60 12 "env $1 $host -m <five"
  shows "1/5 of 5"
  keys Tab
  shows "(1 marked)"
  screen -e >look
  keys Escape
  ends 130 ""
}
has() { grep -qF -- "$1" look || fail "no '$(cat -v <<<"$1")' in: $(cat -v look)"; }
current="colours: the prompt, the marks, the selected row on a background"
looks "NO_COLOR="
has "$prompt_colour" && has " $mark_colour" && has "$selected_colour /d/readme.md"
echo "$current:" && sed -n '1,4p' look | cat -v | sed 's/^/  | /'
for how in "NO_COLOR=1" "TERM=vt100"; do
  current="no colours with $how: bold and reverse video stay"
  looks "$how"
  has "$esc[1m>" && has " $esc[1m*" && has "$esc[1;7m> /d/readme.md"
  ! grep -qE -- "$any_colour" look || fail "colours in: $(cat -v look)"
  echo "$current:" && sed -n '1,4p' look | cat -v | sed 's/^/  | /'
done

mkdir -p tree/sub && touch "tree/a b.txt" "tree/sub/it's.md" tree/other
for shell in "bash --norc --noprofile -i" "zsh -f -i"; do
  name=${shell%% *}
  current="$name: Ctrl-T inserts the picked paths, quoted, at the cursor"
  run 70 12 "(cd tree && exec env -i HOME=\"$work\" TERM=\"$TERM\" LANG=C.UTF-8 PATH=\"$work:/usr/bin:/bin\" $shell)"
  keys "source '$bindings/key-bindings.$name'" Enter
  keys "printf '[%s]\\n' " C-t
  shows "/4 of 4"
  keys "it" Enter
  shows "sub/it\\'s.md"
  keys C-t
  shows "/4 of 4"
  keys "a b" Enter
  shows "a\\ b.txt"
  keys Enter exit Enter
  # The shell's standard output is the file out.
  ends 0 "$(printf "[sub/it's.md]\n[a b.txt]")"
done

[ "$failures" -eq 0 ] && echo "interactive host: all passed"
exit $((failures != 0))
