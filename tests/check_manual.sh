#!/bin/sh
# Every option siftkit-host --help names is documented in the manual page,
# and the page renders without a warning.
# Usage: check_manual.sh HOST MANPAGE
set -eu
host=$1
page=$2
help=$("$host" --help)
options=$(printf '%s\n' "$help" | grep -oE -- '(^|[[ |])--?[a-zA-Z0-9][-a-zA-Z0-9]*' | sed 's/^[[ |]//' | sort -u)
[ -n "$options" ] || { echo "no options in --help:"; echo "$help"; exit 1; }
text=$(sed 's/\\-/-/g' "$page")
status=0
for option in $options; do
  printf '%s\n' "$text" | grep -qE -- "(^|[^-a-zA-Z0-9])$option([^-a-zA-Z0-9]|$)" || { echo "undocumented: $option"; status=1; }
done
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings"; status=1; }
[ "$status" -eq 0 ] && echo "documented: $(echo $options)"
exit $status
