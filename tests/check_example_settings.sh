#!/bin/sh
# Compares the example siftkit.ini with the file the library writes when it
# starts from nothing: the same keys in the same sections, the same values.
# Usage: check_example_settings.sh HOST LIBRARY EXAMPLE
set -eu
host=$1
library=$2
example=$3
. "$(dirname "$0")/scratch.sh"
cp "$library" "$scratch/"
mkdir "$scratch/listing"
env -i PATH=/usr/bin:/bin PANELDESK_INI="$scratch/host.ini" \
  "$host" --library "$scratch/$(basename "$library")" rep "$scratch/listing" >/dev/null || [ $? -eq 1 ]
# section/key=value, one a line; comments and empty sections dropped
keys() { awk '/^[;#]/ || /^[ \t]*$/ {next} /^\[/ {s=$0; next} {print s $0}' "$1" | sort; }
written=$(keys "$scratch/siftkit.ini")
shown=$(keys "$example")
[ -n "$written" ] || { echo "the library wrote no settings"; exit 1; }
if [ "$written" != "$shown" ]; then
  echo "the library writes:"
  echo "$written"
  echo "the example shows:"
  echo "$shown"
  exit 1
fi
echo "$(echo "$written" | wc -l) keys agree"
