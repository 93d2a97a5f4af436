#!/bin/bash
# Times siftkit-host --stdin against the tools users compare it with, on the
# same corpus, interleaved over several rounds, and prints the median wall
# times and the ratio siftkit/peer per mode. Checks that both sides find the
# same number of entries where their semantics agree, and prints the peak
# memory of siftkit-host --stdin. Every command writes its matches to a file
# of the same temporary folder.
# Usage: bench/compare.sh [ROUNDS]   (default 5)
#   SIFTKIT_BIN    folder with siftkit-host and siftkit.so (default build/linux/bin)
#   SIFTKIT_CORPUS folder written by bench/corpus.sh (default build/corpus)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
bin=${SIFTKIT_BIN:-$here/build/linux/bin}
corpus=${SIFTKIT_CORPUS:-$here/build/corpus}
"$here/scripts/install-deps.sh" bench
[ -s "$corpus/names.txt" ] || "$here/bench/corpus.sh" "$corpus"
for f in siftkit-host siftkit.so; do
  [ -f "$bin/$f" ] || { echo "compare.sh: $bin/$f is missing; build the linux preset first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# siftkit matches the last path component: the name-only rows give both sides
# the names alone, so that the counts can be compared.
paths=$corpus/names.txt
names=$work/names.txt
sed 's|.*/||' "$paths" >"$names"

# A private copy of the library per settings variant; the equivalence
# switches are stated because their defaults follow the system language.
variant() { # NAME INI-LINES...
  mkdir -p "$work/$1"
  cp "$bin/siftkit.so" "$work/$1/"
  local name=$1
  shift
  printf '[general]\r\n' >"$work/$name/siftkit.ini"
  printf '%s\r\n' "$@" >>"$work/$name/siftkit.ini"
}
variant off use_pinyin=0 use_korean=0
variant on use_pinyin=1 use_korean=1
host() { # VARIANT FILTER
  "$bin/siftkit-host" --library "$work/$1/siftkit.so" --stdin "$2"
}

# Rows: key, input, siftkit variant, siftkit filter, peer label, peer command
# (eval'd, reads stdin), target ratio, whether the counts must agree.
rows=(
  "fullpath|$paths|off|*rep|grep -F -i rep|LC_ALL=C.UTF-8 grep -a -F -i rep|1.0|yes"
  "simple|$names|off|rep|grep -F -i rep|LC_ALL=C.UTF-8 grep -a -F -i rep|2.0|yes"
  "fullregex|$paths|off|*?r.p|grep -P -i 'r.p'|LC_ALL=C.UTF-8 grep -a -P -i 'r.p'|1.3|yes"
  "regex|$names|off|?r.p|grep -P -i 'r.p'|LC_ALL=C.UTF-8 grep -a -P -i 'r.p'|1.3|yes"
  "in_order|$paths|off|**rpt|fzf --filter rpt|fzf --filter rpt|0.08|no"
  "levenshtein|$names|off|<report|tre-agrep -1 -i report|tre-agrep -1 -i report|0.10|no"
  "pinyin+korean|$names|on|rep|siftkit rep, both off|host off rep|1.1|yes"
)

now() { date +%s%N; }
# Output goes to a file, not /dev/null: grep notices /dev/null and stops at the
# first match.
timed() { # KEY SIDE INPUT COMMAND...
  local key=$1 side=$2 input=$3
  shift 3
  local t0 t1
  t0=$(now)
  "$@" <"$input" >"$work/out" || true
  t1=$(now)
  echo $(((t1 - t0) / 1000)) >>"$work/t.$key.$side"
}
peer() { eval "$1"; }

for ((r = 1; r <= rounds; r++)); do
  for row in "${rows[@]}"; do
    IFS='|' read -r key input var filter label command target check <<<"$row"
    # Alternate which side goes first, so neither always finds a warm cache.
    if ((r % 2)); then
      timed "$key" s "$input" host "$var" "$filter"
      timed "$key" p "$input" peer "$command"
    else
      timed "$key" p "$input" peer "$command"
      timed "$key" s "$input" host "$var" "$filter"
    fi
  done
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Whether this build reads siftkit.ini: a loader writes the missing keys back.
if grep -qi '^case_sensitive' "$work/on/siftkit.ini"; then
  settings_note=""
else
  settings_note=" (this build does not read siftkit.ini yet: both sides ran the defaults)"
fi

echo
echo "compare.sh: $(wc -l <"$paths") paths, medians of $rounds interleaved rounds, wall time of the whole process"
printf '%-14s %-9s %-26s %12s %12s %7s %7s %17s %s\n' mode siftkit peer "siftkit ms" "peer ms" ratio target "matches s/p" check
mismatch=0
for row in "${rows[@]}"; do
  IFS='|' read -r key input var filter label command target check <<<"$row"
  s=$(median "$work/t.$key.s")
  p=$(median "$work/t.$key.p")
  ns=$( (host "$var" "$filter" <"$input" || true) | wc -l)
  np=$( (peer "$command" <"$input" || true) | wc -l)
  if [ "$check" = yes ]; then
    if [ "$ns" = "$np" ]; then verdict=same; else verdict=DIFFERENT; mismatch=1; fi
  elif [ "$ns" = "$np" ]; then
    verdict="same (need not be)"
  else
    verdict="differs (semantics differ)"
  fi
  [ "$key" = pinyin+korean ] && verdict="$verdict$settings_note"
  awk -v k="$key" -v f="$filter" -v l="$label" -v s="$s" -v p="$p" -v t="$target" -v m="$ns/$np" -v v="$verdict" \
    'BEGIN { printf "%-14s %-9s %-26s %12.1f %12.1f %6.2fx %6.2fx %17s %s\n", k, f, l, s / 1000, p / 1000, (p > 0 ? s / p : 0), t, m, v }'
done

echo
for copies in 1 4; do
  kb=$(for ((i = 0; i < copies; i++)); do cat "$paths"; done |
    /usr/bin/time -v "$bin/siftkit-host" --library "$work/off/siftkit.so" --stdin rep 2>&1 >/dev/null |
    sed -n 's/.*Maximum resident set size (kbytes): *//p')
  awk -v c="$copies" -v n="$(wc -l <"$paths")" -v kb="$kb" \
    'BEGIN { printf "compare.sh: peak memory of siftkit-host --stdin rep over %d paths: %.1f MB (%d kB)\n", c * n, kb / 1024, kb }'
done
exit $mismatch
