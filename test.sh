#!/bin/sh
# Builds all four presets and runs every test: native, with the sanitizers,
# and both Windows builds under Wine; then fuzzes every target briefly
# (SIFTKIT_FUZZ_SECONDS, default 20), and runs the thread tests under
# ThreadSanitizer. Exits non-zero on any failure.
set -u
cd "$(dirname "$0")"
scripts/install-deps.sh all || { echo "test.sh: installing the build packages failed"; exit 2; }

presets="linux linux-asan win32 win64"
: "${WINEPREFIX:=${XDG_CACHE_HOME:-$HOME/.cache}/siftkit-wine}"
export WINEPREFIX WINEDEBUG=-all
mkdir -p "$(dirname "$WINEPREFIX")"
# Create the Wine prefix once, before tests run side by side in it.
wineboot --init >/dev/null 2>&1 || true

status=0
passed=0
failed=0
here=$(pwd)
for p in $presets; do
  echo "== $p"
  # A build directory configured for another checkout (a moved or copied
  # tree) cannot be reused.
  cache=build/$p/CMakeCache.txt
  if [ -f "$cache" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$here" "$cache"; then rm -rf "build/$p"; fi
  if ! cmake --preset "$p" -DSIFTKIT_TESTS=ON >"build-$p.log" 2>&1 || ! cmake --build --preset "$p" >>"build-$p.log" 2>&1; then
    tail -n 40 "build-$p.log"
    echo "test.sh: building $p failed"
    status=1
    failed=$((failed + 1))
    continue
  fi
  rm -f "build-$p.log"
  out=$(ctest --preset "$p" 2>&1)
  rc=$?
  echo "$out" | grep -v -e '^ *[0-9]*/[0-9]* Test *#.*Passed' -e '^ *Start ' | tail -n 30
  total=$(echo "$out" | sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' | tail -n 1)
  bad=$(echo "$out" | sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' | tail -n 1)
  [ -n "$total" ] || total=0
  [ -n "$bad" ] || bad=0
  if [ "$rc" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  [ "$rc" -eq 0 ] || status=1
done
# The thread tests under ThreadSanitizer: only the library, the thread test
# and the unit tests are built (the build preset names them), and only the
# tests of calls from several threads run.
echo "== linux-tsan"
if cmake --preset linux-tsan -DSIFTKIT_TESTS=ON >build-linux-tsan.log 2>&1 &&
   cmake --build --preset linux-tsan >>build-linux-tsan.log 2>&1; then
  rm -f build-linux-tsan.log
  out=$(ctest --preset linux-tsan 2>&1)
  rc=$?
  echo "$out" | tail -n 30
  if [ "$rc" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); status=1; fi
else
  tail -n 40 build-linux-tsan.log
  echo "test.sh: building linux-tsan failed"
  failed=$((failed + 1))
  status=1
fi
# A short fuzzing run of every target, so a regression in input handling
# shows here rather than in a user's file manager.
echo "== fuzz"
fuzz_out=$(./fuzz.sh "${SIFTKIT_FUZZ_SECONDS:-20}" 2>&1)
fuzz_rc=$?
echo "$fuzz_out"
fuzz_passed=$(echo "$fuzz_out" | sed -n 's/^fuzz.sh: \([0-9]*\) passed, \([0-9]*\) failed$/\1/p')
fuzz_failed=$(echo "$fuzz_out" | sed -n 's/^fuzz.sh: \([0-9]*\) passed, \([0-9]*\) failed$/\2/p')
[ -n "$fuzz_failed" ] || fuzz_failed=1
passed=$((passed + ${fuzz_passed:-0}))
failed=$((failed + fuzz_failed))
[ "$fuzz_rc" -eq 0 ] || status=1

echo "test.sh: $passed passed, $failed failed"
exit $status
