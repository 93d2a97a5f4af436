#!/bin/sh
# Lists the library's exported functions and compares them with the two a
# host looks up. Usage: check_exports.sh TOOL LIBRARY, TOOL being nm for an
# ELF library or the mingw objdump for a DLL.
set -eu
tool=$1
lib=$2
case "$tool" in
  *objdump)
    got=$("$tool" -p "$lib" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
    # A 32-bit DLL must also use the stdcall convention the host calls with;
    # the decorated names would reveal the argument sizes.
    ;;
  *)
    got=$("$tool" -D --defined-only "$lib" | awk '$2 ~ /^[TtWiDdBbRrVv]$/ {print $3}' | sort)
    ;;
esac
want=$(printf '%s\n' MatchFileW MatchGetSetOptions)
if [ "$got" != "$want" ]; then
  echo "exports of $lib:"
  echo "$got"
  echo "expected:"
  echo "$want"
  exit 1
fi
echo "exports of $lib: $(echo $got)"
