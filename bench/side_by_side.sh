#!/bin/sh
# The rows of the timing loop on the Linux build and on the Windows builds
# under Wine, side by side: ns per call and the ratio to Linux.
# Usage: bench/side_by_side.sh [BUILD-ROOT]   (build/ by default; a Windows
# tree that is missing is left out)
set -eu
root=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
names="linux"
"$root/linux/bin/siftkit_bench_loop" >"$out/linux"
for arch in win64 win32; do
  exe="$root/$arch/bin/siftkit_bench_loop.exe"
  [ -f "$exe" ] || continue
  (cd "$root/$arch/bin" && "$here/cmake/wine-run.sh" ./siftkit_bench_loop.exe) | tr -d '\r' >"$out/$arch"
  names="$names $arch"
done
# Rows are "label ns ...": keep the first two fields of each table's rows.
for n in $names; do awk 'NR > 2 && NF >= 2 { print $1, $2 }' "$out/$n" >"$out/$n.rows"; done
awk -v names="$names" -v dir="$out" '
  BEGIN {
    count = split(names, list, " ")
    for (k = 1; k <= count; ++k) {
      file = dir "/" list[k] ".rows"
      while ((getline line < file) > 0) {
        split(line, f, " ")
        if (k == 1) order[++rows] = f[1]
        ns[k, f[1]] = f[2]
      }
    }
    printf "%-36s", "row (ns per call)"
    for (k = 1; k <= count; ++k) printf " %10s", list[k]
    for (k = 2; k <= count; ++k) printf " %8s", list[k] "/lx"
    printf "\n"
    for (r = 1; r <= rows; ++r) {
      label = order[r]
      printf "%-36s", label
      for (k = 1; k <= count; ++k) printf " %10s", ns[k, label]
      for (k = 2; k <= count; ++k) {
        if (ns[1, label] + 0 > 0 && ns[k, label] != "") printf " %7.2fx", ns[k, label] / ns[1, label]
        else printf " %8s", "-"
      }
      printf "\n"
    }
  }'
