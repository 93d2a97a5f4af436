#!/bin/sh
# Builds the .deb and the .tar.gz from a configured and built Linux tree with
# cpack, checks what they hold, runs the host of the unpacked .deb against a
# fixture directory as an ordinary user, and runs lintian.
# Usage: check_linux_packages.sh BUILD_DIR SOURCE_DIR VERSION
set -eu
build=$1
source=$2
version=$3
. "$(dirname "$0")/scratch.sh"
chmod 755 "$scratch"
fail() { echo "FAIL: $*"; status=1; }
status=0

if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  exit 1
fi
deb=$scratch/out/siftkit_${version}_amd64.deb
tgz=$scratch/out/siftkit-${version}-linux-x86_64.tar.gz
[ -f "$deb" ] && [ -f "$tgz" ] || { ls -l "$scratch/out"; exit 1; }

# ---- what the packages hold
extra=""
for dir in shell integrations; do
  [ -d "$source/$dir" ] && extra="$extra
$(cd "$source" && find "$dir" -type f | sed 's|^|share/siftkit/|')"
done
want=$(printf '%s\n' \
  bin/siftkit-host \
  lib/siftkit/siftkit.so \
  lib/siftkit/siftkit.tbl \
  share/doc/siftkit/README.md \
  share/doc/siftkit/changelog.gz \
  share/doc/siftkit/copyright \
  share/doc/siftkit/examples/siftkit.dic \
  share/doc/siftkit/examples/siftkit.ini \
  share/man/man1/siftkit-host.1.gz "$extra" | sed '/^$/d' | sort)
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort)
[ "$got" = "$want" ] || fail "the .deb holds
$got
expected
$want"
got=$(tar tzf "$tgz" | grep -v '/$' | sed "s|^siftkit-$version-linux-x86_64/||" | sort)
[ "$got" = "$want" ] || fail "the .tar.gz holds
$got
expected
$want"
modes=$(dpkg-deb -c "$deb" | awk '$6 ~ /siftkit(\.so|-host)$/ {print $1, $6}')
echo "$modes" | grep -qx -- '-rwxr-xr-x ./usr/bin/siftkit-host' || fail "host mode: $modes"
echo "$modes" | grep -qx -- '-rw-r--r-- ./usr/lib/siftkit/siftkit.so' || fail "library mode: $modes"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libicu libpcre2-16-0 libstdc++6; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"

# ---- the unpacked .deb, run as an ordinary user would
root=$scratch/root
dpkg -x "$deb" "$root"
mkdir -p "$scratch/listing/reports" "$scratch/home"
for f in report.txt Rechnung.pdf notes.md; do : >"$scratch/listing/$f"; done
if [ "$(id -u)" -eq 0 ]; then
  # root writes anywhere: the library's directory would not be read-only.
  chown -R nobody:nogroup "$scratch/home" "$scratch/listing"
  as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
else
  chmod -R a-w "$root/usr/lib/siftkit"
  as_user() { "$@"; }
fi
# The host found through PATH, started from the listing's directory, finds
# the library in ../lib/siftkit/.
host_env() { as_user env -i HOME="$scratch/home" PATH="$root/usr/bin:/usr/bin:/bin" "$@"; }

out=$(cd "$scratch/listing" && host_env siftkit-host --version 2>&1) || fail "--version: $out"
expected="siftkit-host $version
library $root/usr/lib/siftkit/siftkit.so $version"
[ "$(echo "$out" | head -n 2)" = "$expected" ] || fail "--version printed
$out
expected
$expected"

out=$(cd "$scratch/listing" && host_env siftkit-host rep 2>&1) ||
  fail "siftkit-host rep: $out"
[ "$out" = "$(printf 'report.txt\nreports')" ] || fail "siftkit-host rep printed: $out"

# Each user's settings and presets in their own directory, by the rules of
# XDG_CONFIG_HOME and PANELDESK_INI; none beside the installed library.
for case in "home||$scratch/home/.config/siftkit" \
            "xdg|XDG_CONFIG_HOME=$scratch/home/xdg|$scratch/home/xdg/siftkit" \
            "relative xdg|XDG_CONFIG_HOME=xdg|$scratch/home/.config/siftkit" \
            "empty ini|PANELDESK_INI=|$scratch/home/.config/siftkit" \
            "file manager|PANELDESK_INI=$scratch/home/fm/fm.ini|$scratch/home/fm"; do
  label=${case%%|*}
  rest=${case#*|}
  setting=${rest%%|*}
  dir=${rest#*|}
  rm -rf "$scratch/home/.config" "$scratch/home/xdg"
  [ "$label" = "file manager" ] && as_user mkdir -p "$scratch/home/fm"
  for filter in 'rep>a' '>a'; do
    out=$(cd "$scratch/listing" && as_user env -i HOME="$scratch/home" $setting PATH="$root/usr/bin:/usr/bin:/bin" \
      siftkit-host "$filter" 2>&1) || fail "$label: siftkit-host $filter: $out"
    [ "$out" = "$(printf 'report.txt\nreports')" ] || fail "$label: siftkit-host $filter printed: $out"
  done
  grep -qx 'a=rep' "$dir/siftkit.ini" 2>/dev/null || fail "$label: no preset saved in $dir/siftkit.ini"
  [ "$label" = "file manager" ] || [ "$(stat -c %a "$dir")" = 700 ] || fail "$label: $dir has mode $(stat -c %a "$dir")"
done
[ ! -e "$root/usr/lib/siftkit/siftkit.ini" ] || fail "siftkit.ini was written beside the installed library"

# Someone who may write to the library's directory (root) keeps their
# settings in their own directory too, not in a file every user would share.
chmod u+w "$root/usr/lib/siftkit"
mkdir "$scratch/admin"
out=$(cd "$scratch/listing" && env -i HOME="$scratch/admin" PATH="$root/usr/bin:/usr/bin:/bin" siftkit-host 'rep>a' 2>&1) ||
  fail "writable library directory: $out"
[ ! -e "$root/usr/lib/siftkit/siftkit.ini" ] || fail "siftkit.ini was written beside the library by its owner"
grep -qx 'a=rep' "$scratch/admin/.config/siftkit/siftkit.ini" 2>/dev/null || fail "the owner's preset is not in their directory"

if [ "$(id -u)" -eq 0 ]; then
  # Without HOME the account's home is used; nobody's cannot be made: said
  # on stderr, and the host works on.
  out=$(as_user env -i PATH=/usr/bin:/bin "$root/usr/bin/siftkit-host" --version 2>"$scratch/stderr" | head -n 1)
  [ "$out" = "siftkit-host $version" ] || fail "host without a home: $out"
  grep -q '^siftkit-host: cannot use a settings directory: /nonexistent' "$scratch/stderr" ||
    fail "host without a home said: $(cat "$scratch/stderr")"
fi

# ---- the tarball's tree works the same, wherever it is unpacked
mkdir "$scratch/opt"
tar xzf "$tgz" -C "$scratch/opt"
# (Run by root, the user's settings directory is passed over, and said so
# on stderr.)
out=$(env -i HOME="$scratch/home" PANELDESK_INI="$scratch/home/fm/fm.ini" \
  "$scratch/opt/siftkit-$version-linux-x86_64/bin/siftkit-host" --version 2>/dev/null | sed -n 2p)
[ "$out" = "library $scratch/opt/siftkit-$version-linux-x86_64/lib/siftkit/siftkit.so $version" ] ||
  fail "unpacked tarball: $out"

# ---- the licence, in the copyright file and in --version
grep -qx 'License: Expat' "$root/usr/share/doc/siftkit/copyright" ||
  fail "the copyright file names no MIT (Expat) licence"
grep -q 'Permission is hereby granted, free of charge' "$root/usr/share/doc/siftkit/copyright" ||
  fail "the copyright file lacks the licence text"
out=$(cd "$scratch/listing" && host_env siftkit-host --version 2>&1)
echo "$out" | grep -q 'MIT licence' || fail "--version names no licence: $out"

# ---- the maintainer scripts: none calls ldconfig, and a purge removes what
# the library wrote beside itself (run as root there) and the folder
scripts=$scratch/control
dpkg-deb -e "$deb" "$scripts"
! grep -l ldconfig "$scripts"/* >/dev/null 2>&1 || fail "a maintainer script calls ldconfig"
purged=$scratch/purged
mkdir -p "$purged/usr/lib/siftkit"
: >"$purged/usr/lib/siftkit/siftkit.ini"
: >"$purged/usr/lib/siftkit/siftkit.log"
: >"$purged/usr/lib/siftkit/.siftkit.ini.Ab12Cd"
DPKG_ROOT=$purged sh "$scripts/postrm" remove || fail "postrm remove failed"
[ -e "$purged/usr/lib/siftkit/siftkit.ini" ] || fail "postrm remove took the settings file"
DPKG_ROOT=$purged sh "$scripts/postrm" purge || fail "postrm purge failed"
[ ! -e "$purged/usr/lib/siftkit" ] || fail "after purge: $(ls -A "$purged/usr/lib/siftkit")"

# ---- lintian: neither an error nor a warning
if command -v lintian >/dev/null; then
  lintian_rc=0
  lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || lintian_rc=$?
  report=$(grep -v 'running with root privileges' "$scratch/lintian.log" || true)
  [ "$lintian_rc" -eq 0 ] || fail "lintian:
$report"
  echo "lintian: ${report:-no tags}"
else
  fail "lintian is not installed"
fi

ls -l "$deb" "$tgz" | awk '{print $5, $NF}'
exit $status
