#!/bin/bash
# Alt-C and Ctrl-R of bash, zsh and fish in a real terminal, each shell in a
# fresh home whose start-up file sources the bindings as the README says.
# Alt-C: for folders named with blanks, quotes, a dollar sign, a leading dash
# and a newline, the half-typed line is kept and runs in the folder picked
# (pwd tells); only folders are offered, .git left out; Esc changes nothing.
# Ctrl-R: a command picked from the history (once, though run twice) replaces
# the line without running; Enter then runs it and it does what it did.
# Usage: alt_c_ctrl_r_test.sh SIFTKIT_HOST SIFTKIT_LIBRARY
set -u
bindings=$(cd "$(dirname "$0")/../../shell" && pwd)
. "$(dirname "$0")/../scratch.sh"
. "$(dirname "$0")/shell_terminal.sh"
work=$scratch
mkdir "$work/bin"
cp "$1" "$2" "$work/bin/"
: >"$work/bin/siftkit.ini"
cd "$work" || exit 2
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color
log=$work/log

# Each folder and a filter that picks it alone.
folders=("blank one" "it's quoted" 'cost $5' 'say "hi"' "$(printf 'two\nlines')" "-dash" "blank one/deep er")
filters=(blank quoted cost say lines dash deep)
mkdir -p tree/.git/objects
for f in "${folders[@]}"; do mkdir -p "tree/$f"; done
: >"tree/a file"

# log_is TEXT: the log file holds TEXT (a line feed added), soon.
log_is() {
  local i want
  want=$(printf '%s\n' "$1" | od -An -c)
  for ((i = 0; i < 100; i++)); do
    [ "$(od -An -c "$log" 2>/dev/null)" = "$want" ] && return 0
    sleep 0.05
  done
  fail "the log holds
$(cat "$log" 2>/dev/null)
expected
$1"
}

# pick KEY FILTER COUNT: KEY opens the picker over COUNT entries, FILTER
# leaves one, Enter takes it.
pick() {
  keys "$1"
  shows "/$3 of $3" || return 1
  type_text "$2"
  shows "/1 of $3" || return 1
  keys Enter
}

for name in bash zsh fish; do
  home=$work/home-$name
  mkdir -p "$home/.config/fish"
  case $name in
    bash) echo "source '$bindings/key-bindings.bash'" >"$home/.bashrc"
      echo "PS1='ready:\\w\$ '" >>"$home/.bashrc" ;;
    zsh) echo "source '$bindings/key-bindings.zsh'" >"$home/.zshrc"
      echo "PROMPT='ready:%~%# '" >>"$home/.zshrc" ;;
    fish) echo "source '$bindings/key-bindings.fish'" >"$home/.config/fish/config.fish"
      echo "set -g fish_greeting; function fish_prompt; echo -n ready:\$PWD'> '; end" \
        >>"$home/.config/fish/config.fish" ;;
  esac
  current="$name: start"
  start_terminal "altc-$name" 200 \
    "cd tree && env -i HOME='$home' TERM=$TERM LANG=C.UTF-8 PATH='$work/bin:/usr/bin:/bin' $name -i"
  settle

  for i in "${!folders[@]}"; do
    dir=${folders[i]}
    current="$name: Alt-C into '$dir'"
    rm -f "$log"
    type_text "echo kept >>$log"
    pick M-c "${filters[i]}" ${#folders[@]} || continue
    case $dir in
      *$'\n'*) ;;
      *) shows "ready:$work/tree/$dir" ;;
    esac
    type_text " && pwd >>$log"
    keys Enter
    log_is "kept
$work/tree/$dir"
    type_text "cd $work/tree"
    keys Enter
    settle
  done

  current="$name: Alt-C left with Esc"
  rm -f "$log"
  type_text "echo kept >>$log"
  keys M-c
  shows "/${#folders[@]} of ${#folders[@]}"
  keys Escape
  shows "ready:$work/tree"
  type_text " && pwd >>$log"
  keys Enter
  log_is "kept
$work/tree"

  current="$name: Ctrl-R"
  first="printf '<%s>\\n' alpha 'a b' \"it's\" '\$HOME' >>$log"
  type_text "$first"
  keys Enter
  type_text "printf '<%s>\\n' 'beta"
  keys Enter
  type_text "two' >>$log"
  keys Enter
  type_text "$first"
  keys Enter
  settle
  rm -f "$log"
  for filter in alpha beta; do
    current="$name: Ctrl-R picks the '$filter' command"
    type_text "echo junk"
    keys C-r
    shows "/" || continue
    type_text "$filter"
    # The alpha command ran twice and is offered once.
    shows "  1/1 of " || continue
    sleep 0.3
    screen | grep -q '^  1/1 of ' || fail "more than one entry matched"
    keys Enter
    shows "ready:$work/tree" || continue
    sleep 0.3
    [ ! -e "$log" ] || fail "the command ran at once"
    keys Enter
    if [ $filter = alpha ]; then
      log_is "<alpha>
<a b>
<it's>
<\$HOME>"
    else
      log_is "<beta
two>"
    fi
    rm -f "$log"
  done
done

[ "$failures" -eq 0 ] && echo "Alt-C and Ctrl-R bindings: all passed"
exit $((failures != 0))
