#!/usr/bin/env bash
# Runs a command with the Wine server of WINEPREFIX already up, so that every
# Windows process the command starts (test discovery, each test, the engine
# under test) starts fast. The first run creates the prefix.
set -euo pipefail

export WINEPREFIX="${WINEPREFIX:-$HOME/.wine}"
export WINEDEBUG="${WINEDEBUG:--all}"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # No .NET or browser engine: the tests need neither, and asking for them
  # would stall the set-up.
  WINEDLLOVERRIDES="mscoree=;mshtml=" wineboot --init >/dev/null 2>&1 || true
fi
# Stays up a minute after its last client, so a burst of short runs shares it.
wineserver -p60 >/dev/null 2>&1 || true

"$@"
