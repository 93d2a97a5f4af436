#!/bin/sh
# Builds the Windows zip with cpack from the 32-bit and the 64-bit build
# trees, checks what it holds, reads the version resources back from the
# packed binaries and runs both packed hosts under Wine.
# Usage: check_windows_zip.sh WIN32_BUILD WIN64_BUILD VERSION
# Exits 77 (skipped) when the 32-bit tree has not been built.
set -eu
win32=$1
win64=$2
version=$3
[ -f "$win32/bin/siftkit.dll" ] || { echo "no 32-bit build in $win32"; exit 77; }
. "$(dirname "$0")/scratch.sh"
fail() { echo "FAIL: $*"; status=1; }
status=0

if ! cpack -G ZIP --config "$win64/CPackConfig.cmake" -B "$scratch/out" \
    -D "CPACK_INSTALL_CMAKE_PROJECTS=$win32;siftkit;ALL;/;$win64;siftkit;ALL;/" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  exit 1
fi
zip=$scratch/out/siftkit-$version-windows.zip
[ -f "$zip" ] || { ls -l "$scratch/out"; exit 1; }

# Everything in one folder named like the archive.
top=siftkit-$version-windows
want=$(printf "$top/%s\\n" LICENSE.txt README.txt examples/siftkit.dic examples/siftkit.ini licences/PCRE2.txt \
  licences/mingw-w64.txt x64/siftkit-host.exe x64/siftkit.tbl x64/siftkit64.dll x86/siftkit-host.exe x86/siftkit.dll \
  x86/siftkit.tbl | sort)
got=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
[ "$got" = "$want" ] || fail "the zip holds
$got
expected
$want"
unzip -l "$zip"

unzip -q "$zip" -d "$scratch/unpacked"
[ "$(ls "$scratch/unpacked")" = "$top" ] || fail "the zip unpacks into: $(ls "$scratch/unpacked")"
ln -s "$scratch/unpacked/$top" "$scratch/zip"

# The texts are plain text for Windows: every line ends with CR LF, and the
# README is no Markdown.
for text in README.txt LICENSE.txt; do
  [ -s "$scratch/zip/$text" ] || fail "$text is empty"
  lf_only=$(tr -d '\r' <"$scratch/zip/$text" | wc -l)
  crlf=$(grep -c "$(printf '\r')\$" "$scratch/zip/$text" || true)
  [ "$lf_only" -eq "$crlf" ] || fail "$text: $crlf of $lf_only lines end with CR LF"
done
! grep -qE '^#|```|\]\(' "$scratch/zip/README.txt" || fail "README.txt holds Markdown"
grep -q "siftkit $version" "$scratch/zip/README.txt" || fail "README.txt names no version"
grep -q 'MIT' "$scratch/zip/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"
here=$(cd "$(dirname "$0")" && pwd)
for entry in "i686 x86/siftkit.dll" "i686 x86/siftkit-host.exe" "x86_64 x64/siftkit64.dll" "x86_64 x64/siftkit-host.exe"; do
  arch=${entry%% *}
  file=${entry#* }
  "$here/check_version_resource.sh" "$arch-w64-mingw32-windres" "$scratch/zip/$file" "$version" "$(basename "$file")" ||
    fail "version resource of $file"
  # Nothing but the system's own DLLs: the archive ships no runtime.
  imports=$("$arch-w64-mingw32-objdump" -p "$scratch/zip/$file" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' |
    grep -vxE 'kernel32\.dll|user32\.dll|shell32\.dll|msvcrt\.dll|version\.dll|advapi32\.dll|api-ms-win-.*\.dll' || true)
  [ -z "$imports" ] || fail "$file needs $imports"
done

mkdir "$scratch/listing"
for f in report.txt Rechnung.pdf notes.md; do : >"$scratch/listing/$f"; done
for entry in "x86 siftkit.dll" "x64 siftkit64.dll"; do
  dir=${entry% *}
  dll=${entry#* }
  out=$("$here/../cmake/wine-run.sh" "$scratch/zip/$dir/siftkit-host.exe" --version 2>&1 | tr -d '\r') ||
    fail "$dir host --version: $out"
  echo "$out" | head -n 1 | grep -qx "siftkit-host $version" || fail "$dir host: $out"
  echo "$out" | sed -n 2p | grep -q "\\\\$dir\\\\$dll $version\$" || fail "$dir library: $out"
  out=$(cd "$scratch/listing" && "$here/../cmake/wine-run.sh" "$scratch/zip/$dir/siftkit-host.exe" rep 2>&1 | tr -d '\r') ||
    fail "$dir host rep: $out"
  [ "$out" = "report.txt" ] || fail "$dir host rep printed: $out"
  # --help lists the interactive mode only when this host has one.
  help=$("$here/../cmake/wine-run.sh" "$scratch/zip/$dir/siftkit-host.exe" --help 2>&1 | tr -d '\r')
  refused=$("$here/../cmake/wine-run.sh" "$scratch/zip/$dir/siftkit-host.exe" -i </dev/null 2>&1 | tr -d '\r' |
    grep -c 'needs a POSIX terminal' || true)
  if [ "$refused" -ne 0 ]; then
    for option in --interactive --multi --query --select-1 --exit-0; do
      ! echo "$help" | grep -q -- "$option" || fail "$dir host --help lists $option, which it refuses"
    done
  fi
  echo "$help" | grep -q -- '--stdin' || fail "$dir host --help: $help"
done
exit $status
