#!/bin/sh
# Fetches Debian's doublecmd-plugins (content plug-ins for .deb packages and
# audio files, made for another file manager with the same interface) with
# apt-get download and unpacks it into DIR; the tests ask them. Needs no root.
# Usage: scripts/fetch-content-plugins.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download doublecmd-plugins
deb=$(ls doublecmd-plugins_*.deb)
dpkg-deb -x "$deb" "$dir"
echo "unpacked $deb into $dir"
