#!/bin/sh
# Builds the release presets and writes the packages into dist/packages/:
#   siftkit-VERSION-windows.zip         both DLLs, each with its host and table
#   siftkit_VERSION_amd64.deb           for Debian 12
#   siftkit-VERSION-linux-x86_64.tar.gz the same tree for other distributions
# Installs what it needs first. Reuses build trees test.sh made.
set -eu
cd "$(dirname "$0")"
here=$(pwd)
scripts/install-deps.sh package || { echo "package.sh: installing the build packages failed"; exit 2; }

for p in linux win32 win64; do
  cache=build/$p/CMakeCache.txt
  # A build directory configured for another checkout cannot be reused.
  if [ -f "$cache" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$here" "$cache"; then rm -rf "build/$p"; fi
  # A new tree is configured without the tests, which packages do not hold.
  tests=""
  [ -f "$cache" ] || tests="-DSIFTKIT_TESTS=OFF"
  echo "== building $p"
  if ! { cmake --preset "$p" $tests && cmake --build --preset "$p"; } >"build-$p.log" 2>&1; then
    tail -n 40 "build-$p.log"
    echo "package.sh: building $p failed"
    exit 1
  fi
  rm -f "build-$p.log"
done

work=build/packages
rm -rf "$work" dist/packages
mkdir -p "$work" dist/packages
echo "== packing"
if ! { cpack --config build/linux/CPackConfig.cmake -B "$work/linux" &&
       cpack -G ZIP --config build/win64/CPackConfig.cmake -B "$work/windows" \
         -D "CPACK_INSTALL_CMAKE_PROJECTS=$here/build/win32;siftkit;ALL;/;$here/build/win64;siftkit;ALL;/"; } >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "package.sh: cpack failed"
  exit 1
fi
cp "$work"/linux/*.deb "$work"/linux/*.tar.gz "$work"/windows/*.zip dist/packages/
(cd dist/packages && sha256sum -- * >SHA256SUMS)
ls -l dist/packages | awk 'NR > 1 {printf "%10d  dist/packages/%s\n", $5, $NF}'
if command -v lintian >/dev/null; then
  echo "== lintian"
  lintian dist/packages/*.deb 2>&1 | grep -v 'running with root privileges' || echo "no tags"
fi
