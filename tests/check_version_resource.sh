#!/bin/sh
# Reads the VERSIONINFO resource back from a built Windows binary and checks
# the version, in both its numeric and text forms, and the shipped file name.
# Usage: check_version_resource.sh WINDRES FILE VERSION ORIGINAL_NAME
set -eu
windres=$1
file=$2
version=$3
name=$4
rc=$("$windres" -i "$file" -O rc) || { echo "$file: no resources readable"; exit 1; }
numeric="$(echo "$version" | sed 's/\./, /g'), 0"
status=0
expect() {
  if ! printf '%s\n' "$rc" | grep -qxF -- "$1"; then
    echo "$file: missing: $1"
    status=1
  fi
}
expect " FILEVERSION $numeric"
expect " PRODUCTVERSION $numeric"
expect "      VALUE \"FileVersion\", \"$version\""
expect "      VALUE \"ProductVersion\", \"$version\""
expect "      VALUE \"OriginalFilename\", \"$name\""
for key in FileDescription LegalCopyright; do
  printf '%s\n' "$rc" | grep -q "VALUE \"$key\", \"..*\"" || { echo "$file: no $key"; status=1; }
done
[ "$status" -eq 0 ] || { printf '%s\n' "$rc"; exit 1; }
echo "$file: version $version, $name"
