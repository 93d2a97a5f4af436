#!/bin/sh
# Runs a Windows test program under Wine with a prefix of the project's own.
: "${WINEPREFIX:=${XDG_CACHE_HOME:-$HOME/.cache}/siftkit-wine}"
mkdir -p "$WINEPREFIX" 2>/dev/null || true
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
