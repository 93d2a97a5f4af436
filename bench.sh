#!/bin/sh
# Builds the linux release preset, builds the benchmark corpus when it is
# missing, runs the microbenchmarks of MatchFileW and then the comparison with
# grep, fzf and tre-agrep, and the interactive host's key-to-screen times.
# Usage: ./bench.sh [ROUNDS]   (compare.sh rounds, default 5)
set -eu
cd "$(dirname "$0")"
here=$(pwd)
scripts/install-deps.sh bench
# A build folder configured for another checkout cannot be reused.
cache=build/linux/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$here" "$cache"; then rm -rf build/linux; fi
if ! { cmake --preset linux && cmake --build --preset linux; } >build-bench.log 2>&1; then
  tail -n 40 build-bench.log
  echo "bench.sh: building the linux preset failed"
  exit 2
fi
rm -f build-bench.log
bench/corpus.sh build/corpus
status=0

echo "== microbenchmarks (ns per call, heap allocations per call after warm-up)"
SIFTKIT_BENCH_NAMES=build/corpus/names.txt \
SIFTKIT_BENCH_CHINESE=build/corpus/chinese.txt \
SIFTKIT_BENCH_KOREAN=build/corpus/korean.txt \
  build/linux/bin/siftkit_bench --benchmark_min_time=0.5 || status=1
echo "== calls per second from 1, 2, 4 and 8 threads"
SIFTKIT_BENCH_NAMES=build/corpus/names.txt build/linux/bin/siftkit_thread_bench || status=1
echo "== whole listings of the costliest filters (seconds)"
SIFTKIT_BENCH_NAMES=build/corpus/names.txt build/linux/bin/siftkit_budget_bench || status=1
echo "== a content field over 2,000 .deb files, Debian's deb_wdx (ms per keystroke)"
if [ -f build/linux/content-plugins/wdx/deb_wdx/deb_wdx.wdx ] ||
  scripts/fetch-content-plugins.sh build/linux/content-plugins >/dev/null; then
  bench/content_plugins.py build/linux/bin/siftkit.so build/linux/content-plugins build/bench-content 2000 3 || status=1
else
  echo "skipped: the package of wdx content plug-ins could not be downloaded"
fi
echo "== siftkit-host --stdin against the tools users know"
bench/compare.sh "${1:-5}" || status=1
echo "== the interactive host: key to screen, through a pseudo-terminal"
bench/interactive_latency.py build/linux/bin/siftkit-host build/corpus/names.txt 100000 1000000 || status=1
echo "== the same rows on the Linux build and, under Wine, the Windows builds ./test.sh left (ns per call)"
bench/side_by_side.sh build || status=1
exit $status
