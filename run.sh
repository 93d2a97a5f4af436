#!/bin/sh
# Filters a directory listing through siftkit, as a file manager would.
# Usage: ./run.sh FILTER [DIR]   (installs and builds what is missing first)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps.sh" build
if [ ! -f "$here/build/linux/build.ninja" ]; then
  (cd "$here" && cmake --preset linux -DSIFTKIT_TESTS=OFF >/dev/null)
fi
cmake --build "$here/build/linux" --target siftkit siftkit-host >/dev/null
exec "$here/build/linux/bin/siftkit-host" "$@"
