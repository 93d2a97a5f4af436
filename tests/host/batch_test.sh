#!/bin/bash
# The batch host on real file names: bytes that are not UTF-8, names with
# line feeds and backslashes, NUL-separated input and output, write errors.
# Usage: batch_test.sh SIFTKIT_HOST
set -u
host=$1
failures=0
. "$(dirname "$0")/../scratch.sh"
cd "$scratch" || exit 2

# expect NAME EXPECTED ACTUAL: compares two byte strings given as od dumps.
expect() {
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1"
    echo "  expected: $2"
    echo "  got:      $3"
    failures=$((failures + 1))
  fi
}
bytes() { od -An -tx1 | tr -s ' \n' ' '; }

mkdir names
touch "names/$(printf 'bad\xff\xfe.txt')" "names/$(printf 'bad\xff\xfd.txt')" "names/$(printf 'nl\nname.txt')" \
  'names/back\slash.txt' names/other

expect "names that are not UTF-8 come out as their bytes, each its own" \
  "$(printf 'bad\xff\xfd.txt\nbad\xff\xfe.txt\n' | bytes)" "$("$host" bad names | bytes)"
expect "-0 ends each entry with a NUL, a line feed inside a name kept" \
  "$(printf 'nl\nname.txt\0' | bytes)" "$("$host" -0 nl names | bytes)"
expect "--print0 works as xargs -0 reads it" \
  "found" "$("$host" --print0 nl names | xargs -0 sh -c 'for f; do [ -e "names/$f" ] && echo found; done' sh)"
expect "--read0 reads entries that hold line feeds" \
  "$(printf 'a\nrep\0' | bytes)" "$(printf 'a\nrep\0x\0other\nx\0' | "$host" --stdin --read0 -0 rep | bytes)"
expect "standard input passes names that are not UTF-8 through unchanged" \
  "$(printf '/d/r\xffep\n' | bytes)" "$(printf '/d/r\xffep\n/d/other\n' | "$host" --stdin 'ep' | bytes)"
expect "a byte that is not UTF-8 is matched as itself, not as any other" \
  "$(printf '/d/a\xfe\n' | bytes)" "$(printf '/d/a\xfd\n/d/a\xfe\n' | "$host" --stdin "$(printf 'a\xfe')" | bytes)"

# A backslash is part of a POSIX file name.
expect "a directory entry with a backslash is matched by its whole name" \
  "$(printf 'back\\slash.txt\n' | bytes)" "$("$host" back names | bytes)"
expect "a path from standard input is cut only at slashes" \
  "$(printf '/home/back\\slash.txt\n' | bytes)" "$(printf '/home/back\\slash.txt\n/home/u/x\n' | "$host" --stdin back | bytes)"
expect "a directory before a backslash is not part of the name" \
  "" "$(printf '/home/back\\slash.txt\n' | "$host" --stdin home | bytes)"

# A CR is part of a POSIX name: a line's bytes come back exactly.
expect "a CR before the line feed is kept, and matched as part of the line" \
  "$(printf '/d/rep\r\n' | bytes)" "$(printf '/d/rep\r\n/d/other\r\n' | "$host" --stdin "$(printf 'p\r')" | bytes)"
expect "a CR at the end of a line with no line feed is kept" \
  "$(printf '/d/rep\r\n' | bytes)" "$(printf '/d/rep\r' | "$host" --stdin rep | bytes)"

# Standard input is read in blocks of 1 MiB, each decoded as a whole up to its
# last line: a record cut by the block's end must be decoded with the rest of
# it. Block 1 ends inside the euro sign of line 2; block 2 (line 2's start
# carried over) ends at the 0xff of line 4; line 5 is longer than a block.
{
  head -c 1048570 /dev/zero | tr '\0' x && echo
  printf '/d/r\xe2\x82\xacp\n'
  head -c 1048561 /dev/zero | tr '\0' y && echo
  printf '/d/r\xffp\n'
  head -c 2500000 /dev/zero | tr '\0' z && printf 'rep\n/d/last\xe2\x82\xac'
} >blocks
expect "a sequence cut by the end of a block is one character" \
  "$(printf '/d/r\xe2\x82\xacp\n' | bytes)" "$("$host" --stdin "$(printf 'r\xe2\x82\xacp')" <blocks | bytes)"
expect "a byte that is not UTF-8 at the end of a block is itself" \
  "$(printf '/d/r\xffp\n' | bytes)" "$("$host" --stdin "$(printf 'r\xffp')" <blocks | bytes)"
expect "a line longer than a block comes back whole" \
  "$(sed -n 5p blocks | cksum)" "$("$host" --stdin 'zrep' <blocks | cksum)"
expect "the last line, without a line feed, after a long one" \
  "$(printf '/d/last\xe2\x82\xac\n' | bytes)" "$("$host" --stdin "$(printf 't\xe2\x82\xac')" <blocks | bytes)"
expect "every line of the blocks, NUL-separated, comes back exactly" \
  "$(tr '\n' '\0' <blocks | cksum)" "$(tr '\n' '\0' <blocks | "$host" --stdin --read0 -0 '' | head -c -1 | cksum)"

# Exit status as grep's: 0 something matched, 1 nothing did, 2 an error.
mkdir -p status/sub && touch status/report.txt
for row in "0|rep|directory, a match" "1|zzz|directory, no match" "0|*|directory, only .. and the entries" \
  "1|!|directory, a filter that matches nothing"; do
  IFS='|' read -r want filter label <<EOF2
$row
EOF2
  "$host" "$filter" status >/dev/null 2>err
  expect "exit status, $label" "$want" "$?"
  expect "no message, $label" "" "$(cat err)"
done
printf '/d/report\n' | "$host" --stdin rep >/dev/null
expect "exit status, standard input, a match" 0 $?
printf '/d/report\n' | "$host" --stdin zzz >/dev/null
expect "exit status, standard input, no match" 1 $?
"$host" --stdin rep </dev/null >/dev/null
expect "exit status, empty standard input" 1 $?

# A wrong command line is one line naming what is wrong, and where to look.
while IFS='|' read -r message args; do
  # shellcheck disable=SC2086
  "$host" $args </dev/null >out 2>err
  status=$?
  expect "exit status of: siftkit-host $args" 2 "$status"
  expect "the message of: siftkit-host $args" "siftkit-host: $message; try --help" "$(cat err)"
  expect "nothing on standard output for: siftkit-host $args" "" "$(cat out)"
done <<'EOF2'
unknown option --bogus|--bogus rep
unknown option -x|-x
--stdin needs a FILTER|--stdin
no FILTER given|
unexpected argument c|a b c
unexpected argument b|--stdin a b
--library needs a path|rep --library
--threads needs a count|rep --threads
--threads needs a count from 1 to 256, not '0'|--threads 0 rep
--threads needs a count from 1 to 256, not '257'|--threads 257 rep
--threads needs a count from 1 to 256, not '4x'|--threads 4x rep
EOF2
# A thread count in the environment that is not one is said when the
# picker starts (the batch mode has no threads).
printf 'a\n' >one
SIFTKIT_THREADS=many "$host" -i --stdin <one >out 2>err
expect "exit status with SIFTKIT_THREADS=many" 2 "$?"
expect "the message with SIFTKIT_THREADS=many" \
  "siftkit-host: SIFTKIT_THREADS needs a count from 1 to 256, not 'many'" "$(cat err)"
touch status/-rep.txt
expect "-- ends the options: a filter that begins with -" "-rep.txt" "$("$host" -- -rep status)"
expect "--help names --" "yes" "$("$host" --help | grep -q '^  --  ' && echo yes)"

# A library that cannot be loaded: the system's or the loader's reason.
head -c 4096 /dev/zero >notlib.so
mkfifo fifo.so
while IFS='|' read -r path reason; do
  "$host" --library "$path" rep status >/dev/null 2>err
  status=$?
  expect "exit status, library $path" 2 "$status"
  expect "the reason, library $path" "siftkit-host: cannot load library $path: $reason" "$(cat err)"
done <<'EOF2'
notlib.so|invalid ELF header
./notlib.so|invalid ELF header
missing.so|cannot open shared object file: No such file or directory
./missing.so|No such file or directory
status|Is a directory
./fifo.so|not a regular file
EOF2

# Write errors.
"$host" '' names >/dev/full 2>err
status=$?
expect "a full disk exits 2" 2 "$status"
expect "a full disk says why, on one line" \
  "siftkit-host: cannot write the output: No space left on device" "$(cat err)"
(trap '' PIPE; yes /d/report 2>/dev/null | head -n 200000 2>/dev/null | "$host" --stdin rep 2>err | head -c 1 >/dev/null)
expect "a reader that goes away ends the host quietly" "" "$(cat err)"

# A filter given up is said on stderr, once, after the call that gave it up;
# what the bound does not touch is still found, and the run ends as usual.
long=$(printf 'a%.0s' $(seq 40))
printf '/d/%s!\n/d/aaa\n/d/%s!\n' "$long" "$long" >costly
# A copy of the host and its library of its own, so the log the library keeps
# beside itself is this test's alone.
mkdir -p giveup
cp "$host" "$(dirname "$host")"/siftkit.so "$(dirname "$host")"/siftkit.tbl giveup/
out=$(env -u XDG_CONFIG_HOME -u PANELDESK_INI HOME="$scratch/home" giveup/siftkit-host --stdin '?(a+)+$' <costly 2>err)
status=$?
expect "a filter given up exits 0" 0 "$status"
expect "a filter given up keeps what it found" "/d/aaa" "$out"
expect "a filter given up is said on stderr, once" \
  'siftkit-host: Filter given up: "?(a+)+$": an entry needs more than the 262144 regular-expression steps one entry may take; such entries answer no' \
  "$(cat err)"
expect "the give-up is in the log too" "$(sed 's/^siftkit-host: //' err)" "$(cat giveup/siftkit.log)"

# Directories that cannot be read say why.
"$host" x names/other 2>err
status=$?
expect "a file given as the directory exits 2" 2 "$status"
expect "a file given as the directory says why" "siftkit-host: cannot read directory names/other: Not a directory" "$(cat err)"
"$host" x missing 2>err
expect "a missing directory says why" "siftkit-host: cannot read directory missing: No such file or directory" "$(cat err)"

[ "$failures" -eq 0 ] && echo "batch host: all passed"
exit $((failures != 0))
