#!/usr/bin/env bash
# Runs a command with the Wine server of WINEPREFIX and Wine's own background
# processes already up, so that every Windows process the command starts
# (test discovery, each test, the engine under test) starts fast. The first
# run creates the prefix.
set -euo pipefail

export WINEPREFIX="${WINEPREFIX:-$HOME/.wine}"
export WINEDEBUG="${WINEDEBUG:--all}"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # No .NET or browser engine: the tests need neither, and asking for them
  # would stall the set-up.
  WINEDLLOVERRIDES="mscoree=;mshtml=" wineboot --init </dev/null >/dev/null 2>&1 || true
fi
# The server stays up a minute after its last client, so a burst of short
# runs shares it.
wineserver -p60 >/dev/null 2>&1 || true
# The first Windows program of a session starts Wine's services, which keep
# that program's output open until the server ends: a test runner reading it
# would wait that long. Started here, they hold nothing of ours.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

"$@"
