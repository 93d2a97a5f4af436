#!/bin/bash
# The picker's highlighting in a real terminal: tmux runs the host, and the
# screen read back with its attributes (capture-pane -e) shows which
# characters of each row carry the match's look; every row that shows one is
# filtered again through the library by the batch host, which must print it.
# Usage: highlight_test.sh SIFTKIT_HOST SIFTKIT_LIBRARY
set -u
. "$(dirname "$0")/../scratch.sh"
. "$(dirname "$0")/terminal.sh"
work=$scratch
at_exit=stop_terminal
lib_dir=$(dirname "$2")
cp "$1" "$2" "$work/"
[ -f "$lib_dir/siftkit.tbl" ] && cp "$lib_dir/siftkit.tbl" "$work/"
host=$work/$(basename "$1")
printf '[general]\nuse_pinyin=1\nuse_korean=1\n' >"$work/siftkit.ini"
cd "$work" || exit 2
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color XDG_STATE_HOME=$work/state
printf '%s\n' /d/report.txt /d/Rapport.pdf /d/中文报告.doc /d/가하다.txt /d/file12.txt >entries

# marked: the list rows of a screen read with -e, the characters in the
# match's look (a foreground of its own, or underline without colours) put
# in [ ]; the row's leading "> " or "  " and the scroll bar dropped.
marked() {
  python3 -c '
import re, sys
for line in sys.stdin.read().split("\n")[2:]:
    out, on, yellow, underline = "", False, False, False
    for part in re.split(r"(\x1b\[[0-9;]*m)", line):
        if part.startswith("\x1b["):
            for p in (part[2:-1] or "0").split(";"):
                if p in ("0", ""): yellow = underline = False
                elif re.fullmatch(r"3[0-9]", p): yellow = p == "33"
                elif p in ("4", "24"): underline = p == "4"
            continue
        want = yellow or underline
        for ch in part:
            if want != on:
                out += "[" if want else "]"
                on = want
            out += ch
    if on: out += "]"
    text = out.rstrip(" \u2502")[2:]
    if text.strip(): print(text)
'
}

# sees ENV FILTER EXPECTED...: the picker run with ENV over the entries,
# FILTER typed; the marked rows are EXPECTED, in order, and each row with a
# mark is one the library answers 1 for.
sees() {
  local env=$1 filter=$2
  shift 2
  current="highlight of '$filter' ($env)"
  run 60 12 "env $env $host <entries"
  shows "/5 of 5" || return
  keys -l "$filter"
  shows "/$# of 5" || { keys Escape; return; }
  sleep 0.2
  screen -e >look
  keys Escape
  ends 130 ""
  marked <look >rows
  local expected
  expected=$(printf '%s\n' "$@")
  [ "$(cat rows)" = "$expected" ] || fail "rows $(cat rows | tr '\n' ' '), expected $(tr '\n' ' ' <<<"$expected")"
  grep -F '[' rows | tr -d '[]' >highlighted
  "$host" --stdin -- "$filter" <highlighted >again
  cmp -s highlighted again || fail "rows highlighted that the library does not match: $(comm -23 highlighted again)"
  echo "$current:" && sed -n '3,7p' look | cat -v | sed 's/^/  | /'
}

sees NO_COLOR= rep "/d/[rep]ort.txt"
sees NO_COLOR= '^ra' "/d/[Ra]pport.pdf"
sees NO_COLOR= '**rpt' "/d/[r]e[p]or[t].txt" "/d/[R]a[p]por[t].pdf"
sees NO_COLOR= '?\d+' "/d/file[12].txt"
sees NO_COLOR= '<raport' "/d/[report].txt" "/d/[Rapport].pdf"
sees NO_COLOR= zwbg "/d/[中文报告].doc"
sees NO_COLOR= 'ㄱㅎ' "/d/[가하]다.txt"
sees NO_COLOR= 'rep|12' "/d/[rep]ort.txt" "/d/file[12].txt"
sees NO_COLOR= '!rep' "/d/Rapport.pdf" "/d/中文报告.doc" "/d/가하다.txt" "/d/file12.txt"
sees NO_COLOR=1 rep "/d/[rep]ort.txt"
sees TERM=vt100 '?\d+' "/d/file[12].txt"

[ "$failures" -eq 0 ] && echo "highlighting: all passed"
exit $((failures != 0))
