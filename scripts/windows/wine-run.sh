#!/usr/bin/env bash
# Runs a Windows program under Wine's 64-bit loader in a prefix of the build's own: the emulator CMake
# starts every test program with, so that ctest works from any shell. The first call starts a server
# that stays 30 seconds after the last program, and Wine's own services, with nothing of ours as
# their output: started by a test program, they would hold its output pipe open, and ctest would
# wait for them.
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
mkdir -p "$1"
WINEPREFIX=$(cd "$1" && pwd) # Wine takes absolute paths only
export WINEPREFIX
shift
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" # no Mono, no Gecko, no menu entries
{
  flock 9
  # 0: this call started the server; 2: one is running already. Neither the server nor the
  # services outlive this call holding the lock.
  if /usr/lib/wine/wineserver64 -p30 2>/dev/null 9>&-; then
    /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1 9>&-
  fi
} 9>"$WINEPREFIX/.start-lock"
exec /usr/lib/wine/wine64 "$@"
