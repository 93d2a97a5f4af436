#!/bin/sh
# Fetches Debian's package of wdx content plug-ins (deb_wdx for .deb packages,
# audioinfo for audio files, made for another twin-panel file manager with the
# same interface) with apt-get download and unpacks it into DIR, with DIR/wdx
# a link to its folder of wdx plug-ins; the tests ask them. Needs no root.
# Usage: scripts/fetch-content-plugins.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
# The package is the plug-in set of the twin-panel file manager in Debian's
# archive: found by its description, as a user would with apt-cache search.
package=$(apt-cache search --names-only -- '-plugins$' | sed -n 's/^\([^ ]*\) - twin-panel .*file manager (plugins)$/\1/p' | head -n 1)
if [ -z "$package" ]; then
  echo "no package of wdx content plug-ins in apt's lists (apt-get update may help)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download "$package"
deb=$(ls "${package}"_*.deb)
dpkg-deb -x "$deb" "$dir"
found=$(find "$dir" -name deb_wdx.wdx -type f | head -n 1)
if [ -z "$found" ]; then
  echo "$deb holds no deb_wdx.wdx" >&2
  exit 1
fi
# DIR/wdx/deb_wdx/deb_wdx.wdx, DIR/wdx/audioinfo/audioinfo.wdx, ...
wdx=$(dirname "$(dirname "$found")")
ln -sfn "${wdx#"$dir"/}" "$dir/wdx"
echo "unpacked $deb into $dir"
