#!/bin/sh
# Installs the Debian 12 packages that building and testing siftkit need,
# only those that are missing, and for the Windows builds fetches Debian's
# PCRE2 source package into build/_sources/pcre2 (configuring only looks
# there). Usage: scripts/install-deps.sh [build|bench|package|all]
#   build: what the Linux library and host need (run.sh)
#   bench: also the tools the benchmarks compare with (bench.sh)
#   package: also the Windows cross toolchain, the PCRE2 source and the Debian
#            packaging tools (package.sh)
#   all:   also the Windows cross toolchain, the PCRE2 source, Wine and the
#          test tools (test.sh)
set -eu
set_kind=${1:-all}
root=$(cd "$(dirname "$0")/.." && pwd)

packages="cmake ninja-build g++ pkg-config python3 libicu-dev libpcre2-dev libncurses-dev unicode-data bzip2 libbenchmark-dev"
if [ "$set_kind" = bench ]; then
  packages="$packages fzf tre-agrep time python3-pyte"
fi
if [ "$set_kind" = package ]; then
  packages="$packages mingw-w64 dpkg-dev file"
fi
if [ "$set_kind" = all ]; then
  packages="$packages libgtest-dev googletest clang libclang-rt-14-dev mingw-w64 dpkg-dev wine wine64 wine32:i386 tmux zsh fish"
  # The tidy test (.clang-tidy) and the layout of .clang-format.
  packages="$packages clang-tidy clang-format"
  # The package tests: cpack's dependency scan, lintian, the zip listing, the
  # manual page's rendering.
  packages="$packages file lintian unzip man-db"
  # The file managers the integration tests drive.
  packages="$packages ranger nnn lf mc"
  # The fixtures of the real content plug-ins' test: audio made with sox
  # (.deb files are built with dpkg-deb, part of every Debian system).
  packages="$packages sox libsox-fmt-base"
fi

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  case "$missing" in
    *:i386*)
      dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
  esac
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends $missing >/dev/null
fi

# The static PCRE2 of the Windows builds (cmake/pcre2.cmake); once fetched,
# this finds it and does nothing.
case "$set_kind" in
  package | all)
    # apt-get source is loud about mirrors that lack a version; its words
    # matter only when no version could be fetched.
    log=$(mktemp)
    if ! "$root/scripts/fetch-pcre2-source.sh" "$root/build/_sources/pcre2" >/dev/null 2>"$log"; then
      cat "$log" >&2
      rm -f "$log"
      exit 1
    fi
    rm -f "$log" ;;
esac
