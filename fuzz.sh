#!/bin/sh
# Runs every libFuzzer target for SECONDS (default 60) each, side by side.
# A crash leaves its input in build/fuzz/artifacts/ and makes the exit status 1.
# Usage: ./fuzz.sh [SECONDS]
set -u
cd "$(dirname "$0")"
seconds=${1:-60}
scripts/install-deps.sh all || exit 2
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz >/dev/null || { echo "fuzz.sh: build failed"; exit 2; }

work=build/fuzz/work
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
targets=$(cd fuzz/corpus && ls)
for t in $targets; do
  mkdir -p "$work/$t"
  cp -n fuzz/corpus/$t/* "$work/$t/" 2>/dev/null || true
  build/fuzz/bin/fuzz_$t -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -artifact_prefix="$artifacts/$t-" "$work/$t" >"build/fuzz/$t.log" 2>&1 &
done
wait

status=0
passed=0
failed=0
for t in $targets; do
  log=build/fuzz/$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
  if grep -qE '^==[0-9]+== ?ERROR|^SUMMARY:|deadly signal|Test unit written' "$log"; then
    echo "fuzz $t: FAILED"
    grep -E 'ERROR|SUMMARY|Test unit written|^ *#[0-9]+ ' "$log" | head -n 30
    status=1
    failed=$((failed + 1))
  else
    echo "fuzz $t: ok, ${runs:-?} runs, ${rate:-?} exec/s, ${cov:-cov: ?} edges"
    passed=$((passed + 1))
  fi
done
echo "fuzz.sh: $passed passed, $failed failed"
exit $status
