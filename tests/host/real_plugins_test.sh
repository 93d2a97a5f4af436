#!/bin/bash
# The content plug-ins users already have: Debian's package of wdx plug-ins
# (deb_wdx for .deb packages, audioinfo for audio files), fetched with apt-get download
# into the build tree, asked through siftkit-host over .deb files built with
# dpkg-deb and audio made with sox. Every answer is checked against dpkg-deb -f
# and soxi; then a named pipe, a name that is not UTF-8, a file replaced under
# its name, the full-text field, the host's output and --plugins.
# Usage: real_plugins_test.sh SIFTKIT_HOST SIFTKIT_LIBRARY PLUGINS_DIR
# Exit status 77 (a skip) only when the package cannot be downloaded.
set -u
host_built=$1
library_built=$2
plugins=$3
here=$(cd "$(dirname "$0")" && pwd)
failures=0
checks=0
. "$here/../scratch.sh"

deb_wdx=$plugins/wdx/deb_wdx/deb_wdx.wdx
audioinfo=$plugins/wdx/audioinfo/audioinfo.wdx
if [ ! -f "$deb_wdx" ] || [ ! -f "$audioinfo" ]; then
  if ! why=$("$here/../../scripts/fetch-content-plugins.sh" "$plugins" 2>&1); then
    echo "SKIPPED: the package of wdx content plug-ins could not be downloaded:"
    printf '%s\n' "$why" | sed 's/^/  /'
    exit 77
  fi
fi
for tool in dpkg-deb sox soxi python3; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (scripts/install-deps.sh all installs it)"; exit 1; }
done

fail() {
  echo "FAILED: $1"
  shift
  for line in "$@"; do echo "  $line"; done
  failures=$((failures + 1))
}
# expect NAME EXPECTED ACTUAL
expect() {
  checks=$((checks + 1))
  if [ "$2" = "$3" ]; then
    echo "ok: $1 ($(printf '%s' "$2" | grep -c '') entries agree)"
  else
    fail "$1" "expected: $(printf '%s' "$2" | tr '\n' ' ')" "got:      $(printf '%s' "$3" | tr '\n' ' ')"
  fi
}

# The library with its settings beside it, as a user lays it out.
bin=$scratch/bin
data=$scratch/data
mkdir -p "$bin" "$data"
cp "$host_built" "$library_built" "$bin/"
host=$bin/$(basename "$host_built")
cat >"$bin/siftkit.ini" <<EOF
[general]
wdx_separator_char=/
srch_activate_char=%
[wdx]
debug_output=3
wdx_text_plugin1=Architecture@$deb_wdx
wdx_text_plugin2=Version@$deb_wdx
wdx_text_plugin3=Section@$deb_wdx
wdx_text_plugin4=Installed-Size@$deb_wdx
wdx_text_plugin5=Package@$deb_wdx
wdx_text_plugin6=Channels@$audioinfo
wdx_text_plugin7=Sample rate@$audioinfo
wdx_text_plugin8=Title@$audioinfo
wdx_text_plugin9=Full text@$audioinfo
wdx_text_plugin10=Package@$scratch/missing.wdx
wdx_groups=|1|2|3|4|5|6|7|8|9|5,8|10
EOF

# package NAME VERSION ARCH SECTION SIZE FILE
package() {
  local root
  root=$(mktemp -d "$scratch/root.XXXXXX")
  mkdir "$root/DEBIAN"
  printf 'Package: %s\nVersion: %s\nArchitecture: %s\nMaintainer: Test <test@example.org>\nSection: %s\nPriority: optional\nInstalled-Size: %s\nDescription: the %s package\n for the tests\n' \
    "$1" "$2" "$3" "$4" "$5" "$1" >"$root/DEBIAN/control"
  dpkg-deb --root-owner-group -Zgzip --build "$root" "$6" >/dev/null || { echo "dpkg-deb --build failed"; exit 2; }
  rm -rf "$root"
}
package alpha 1.0-1 amd64 utils 12 "$data/alpha.deb"
package beta 2:3.4-1 all doc 7 "$data/beta.deb"
package gamma 0.9 arm64 net 100 "$data/gamma.deb"
package delta 1:2.0 amd64 admin 3 "$data/delta.deb"
package epsilon 10:0.1 i386 utils 2048 "$data/epsilon.deb"
package zeta 5.5 amd64 sound 64 "$data/zeta.deb"
package eta 0.0.1 all net 1 "$data/eta.deb"
package theta 3.0 amd64 libs 512 "$data/theta.deb"
# A name that is not UTF-8.
odd=$(printf 'caf\xe9.deb')
package kappa 7:1 arm64 misc 9 "$data/$odd"
sox -n -r 44100 -c 2 -b 16 --comment "Title=Stereo Song" "$data/song.wav" synth 1.5 sine 440 2>/dev/null
sox -n -r 22050 -c 1 --comment "Title=Mono Flac" "$data/voice.flac" synth 0.5 sine 300 2>/dev/null
sox -n -r 48000 -c 2 --comment "Title=Ogg Title" "$data/tune.ogg" synth 2 sine 500 2>/dev/null
# A named pipe deb_wdx would block on, a folder and a file of neither kind.
mkfifo "$data/pipe.deb"
mkdir "$data/folder.deb"
printf 'not a package' >"$data/fake.deb"
echo "some notes" >"$data/notes.txt"

# Every matching entry of the listing, as the host prints it, sorted.
run() { timeout 60 "$host" "$1" "$data" 2>"$scratch/stderr" | LC_ALL=C sort; }

# The entries whose value (from the command, lower-cased) the extended regex
# holds for.
holds() {
  local kind=$1 regex=$2 f value
  for f in "$data"/*; do
    case "$kind" in
      deb:*) [ -f "$f" ] && value=$(dpkg-deb -f "$f" "${kind#deb:}" 2>/dev/null) || continue ;;
      size) [ -f "$f" ] && value=$(dpkg-deb -f "$f" Installed-Size 2>/dev/null) || continue
            value=$((value * 1024)) ;;
      soxi:*) case "$f" in *.wav | *.flac | *.ogg) ;; *) continue ;; esac
              value=$(soxi "-${kind#soxi:}" "$f" 2>/dev/null) || continue ;;
      channels) case "$f" in *.wav | *.flac | *.ogg) ;; *) continue ;; esac
                value=$(soxi -c "$f")
                case "$value" in 1) value=mono ;; 2) value=stereo ;; esac ;;
      title) case "$f" in *.wav | *.flac | *.ogg) ;; *) continue ;; esac
             value=$(soxi -a "$f" | sed -n 's/^Title=//p') ;;
    esac
    printf '%s\n' "$value" | tr 'A-Z' 'a-z' | grep -qE -- "$regex" && basename "$f"
  done | LC_ALL=C sort
}
everything() { for f in "$data"/*; do basename "$f"; done | LC_ALL=C sort; }
without() { LC_ALL=C comm -23 <(everything) <(printf '%s\n' "$1" | sed '/^$/d'); }

# The answer table: filter, what it asks, the answer dpkg-deb or soxi gives.
amd64=$(holds deb:Architecture amd64)
[ -n "$amd64" ] || fail "the fixture has no amd64 package"
expect "/amd64: Architecture" "$amd64" "$(run /amd64)"
expect "/arm64 finds the name that is not UTF-8 too" "$(holds deb:Architecture arm64)" "$(run /arm64)"
expect "/amd64|i386: either" "$(holds deb:Architecture 'amd64|i386')" "$(run '/amd64|i386')"
expect "!/amd64: every other entry" "$(without "$amd64")" "$(run '!/amd64')"
expect "?//^[0-9]+: : Version with an epoch" "$(holds deb:Version '^[0-9]+:')" "$(run '?//^[0-9]+:')"
expect "///utils: Section" "$(holds deb:Section utils)" "$(run ///utils)"
expect "</// utlis: Section within one edit" "$(holds deb:Section utils)" "$(run '<///utlis')"
expect "%///ut ls: Section, in order" "$(holds deb:Section 'ut.*ls')" "$(run '%///ut ls')"
expect "////^12288$: Installed-Size in bytes" "$(holds size '^12288$')" "$(run '?////^12288$')"
expect "/amd64///utils: two parts" "$(LC_ALL=C comm -12 <(printf '%s\n' "$amd64") <(holds deb:Section utils))" \
  "$(run '/amd64//utils')"
expect "//////stereo: Channels" "$(holds channels stereo)" "$(run //////stereo)"
expect "///////22050: Sample rate" "$(holds soxi:r '^22050$')" "$(run ?///////^22050$)"
expect "////////ogg title: Title" "$(holds title 'ogg title')" "$(run '////////ogg title')"
expect "/////////^mono flac: the full text" "$(holds title '^mono flac')" "$(run '?/////////^mono flac')"
expect "//////////: two plug-ins in one group" "$({ holds deb:Package '^beta$'; holds title 'ogg title'; } | LC_ALL=C sort)" \
  "$(run '//////////beta|ogg title')"
expect "a plug-in that did not load answers nothing" "" "$(run '///////////alpha')"

# The named pipe: nobody writes to it, and the host still ends at once.
start=$(date +%s)
timeout 20 "$host" /amd64 "$data" >/dev/null 2>&1
status=$?
checks=$((checks + 1))
[ "$status" -ne 124 ] || fail "a named pipe in the listing hangs the host"
[ $(($(date +%s) - start)) -lt 10 ] || fail "the listing with a named pipe took $(($(date +%s) - start)) s"

# The host's output holds the entries only: audioinfo writes lines of its own
# to standard output.
expect "the host's output holds the entries and nothing else" \
  "$(printf '%s\0' $(holds channels stereo) | od -An -c)" \
  "$(timeout 60 "$host" -0 //////stereo "$data" | od -An -c)"
expect "the host's standard error is empty" "" "$(timeout 60 "$host" //////stereo "$data" 2>&1 >/dev/null)"
expect "the host's output in \$(...) with --stdin" "$(printf '%s\n' "$data/song.wav" "$data/tune.ogg")" \
  "$(printf '%s\n' "$data/alpha.deb" "$data/song.wav" "$data/tune.ogg" | timeout 60 "$host" --stdin //////stereo)"

# --plugins: the settings, each plug-in loaded or why not, fields and groups.
report=$(timeout 60 "$host" --plugins 2>&1)
for line in "settings: $bin/siftkit.ini" "wdx_cache: 1000 (keeps the values of the last 1001 entries)" \
  "  wdx_text_plugin1: Architecture@$deb_wdx" "    loaded: $deb_wdx" '    detect string: EXT="DEB"' \
  "    field Architecture: text" "    field Installed-Size: 64-bit integer, units bytes|kbytes|Mbytes|Gbytes" \
  "    field Channels: choice, units Unknown|Mono|Stereo|Joint Stereo|Dual Channel" \
  "    field Full text: full text (wide)" \
  "    not loaded: No such file or directory" \
  "  group 1 (FILTER: the name, then these): no fields" "  group 2 (/FILTER): Architecture@deb_wdx.wdx" \
  "  group 11 (//////////FILTER): Package@deb_wdx.wdx, Title@audioinfo.wdx"; do
  checks=$((checks + 1))
  printf '%s\n' "$report" | grep -qxF -- "$line" || fail "--plugins lacks the line: $line" "$report"
done
checks=$((checks + 1))
printf '%s\n' "$report" | grep -q "SystemLocale\|DefaultSystemCodePage" && fail "--plugins shows a plug-in's own output"
checks=$((checks + 1))
grep -qF "Library not loaded: \"$scratch/missing.wdx\": No such file or directory" \
  "$bin/siftkit.log" || fail "debug_output 3 does not log the plug-in that did not load"

# A file replaced under its name: the next pass over the listing asks again.
# The library is driven the way a file manager drives it, in one process.
checks=$((checks + 1))
# audioinfo's own lines go to that process's output: the answer goes to a file.
# A library built with AddressSanitizer needs its runtime loaded first.
preload=$(ldd "$library_built" | awk '/libasan/ {print $3}')
LD_PRELOAD=$preload ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 python3 - "$bin/$(basename "$library_built")" "$data" "$scratch/replaced" >"$scratch/python.out" 2>&1 <<'EOF'
import ctypes, os, shutil, sys
library, data, answer = sys.argv[1], sys.argv[2], sys.argv[3]
siftkit = ctypes.CDLL(library)
def utf16(text):
    raw = (text + "\0").encode("utf-16-le", "surrogatepass")
    return ctypes.create_string_buffer(raw, len(raw))
def matches(filter_text):
    names = sorted(os.listdir(data))
    return [n for n in names if siftkit.MatchFileW(utf16(filter_text), utf16(os.path.join(data, n)))]
siftkit.MatchGetSetOptions(0)
first = matches("/amd64")
shutil.copy(os.path.join(data, "gamma.deb"), os.path.join(data, "alpha.deb.new"))
os.replace(os.path.join(data, "alpha.deb.new"), os.path.join(data, "alpha.deb"))
second = matches("/amd64")
third = matches("/arm64")
with open(answer, "w") as out:
    print("alpha.deb" in first, "alpha.deb" in second, "alpha.deb" in third, file=out)
EOF
replaced=$(cat "$scratch/replaced" 2>/dev/null)
[ "$replaced" = "True False True" ] || fail "a replaced file keeps its old value" "$replaced" "$(cat "$scratch/python.out")"

echo "$checks checks, $failures failed"
[ "$failures" -eq 0 ]
