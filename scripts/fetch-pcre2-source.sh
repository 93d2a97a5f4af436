#!/bin/sh
# Fetches and unpacks Debian's PCRE2 source package into DEST (once), for the
# static Windows builds. Prints the unpacked source directory. May add deb-src
# entries and run apt-get update (as root): scripts/install-deps.sh runs it,
# configuring never does.
# Usage: scripts/fetch-pcre2-source.sh DEST
set -eu
dest=$1
mkdir -p "$dest"

found() {
  for d in "$dest"/pcre2-*/; do
    [ -f "$d/CMakeLists.txt" ] && { echo "${d%/}"; return 0; }
  done
  return 1
}
found && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

# apt-get source needs deb-src entries; mirror the machine's own deb suites.
if ! grep -rqs '^[[:space:]]*\(deb-src\|Types:.*deb-src\)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  list=/etc/apt/sources.list.d/siftkit-deb-src.sources
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q 'deb\.debian\.org\|debian-security' "$f" || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" >>"$tmp"
    echo >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]\(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list >"$tmp.list"
  fi
  [ -s "$tmp" ] && $sudo cp "$tmp" "$list"
  [ -s "$tmp.list" ] 2>/dev/null && $sudo cp "$tmp.list" /etc/apt/sources.list.d/siftkit-deb-src.list
  rm -f "$tmp" "$tmp.list"
  $sudo apt-get update -qq >&2
fi

# The newest version first; a mirror may lack one suite's files, so fall back
# to the others the source lists know.
for v in "" $(apt-cache showsrc pcre2 | sed -n 's/^Version: //p' | sort -r -V); do
  (cd "$dest" && apt-get source -qq "pcre2${v:+=$v}" >&2) && found && exit 0
done
echo "fetch-pcre2-source.sh: apt-get source pcre2 failed" >&2
exit 1
