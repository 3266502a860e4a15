#!/usr/bin/env bash
# Runs a command against a fresh Xvfb (1920x1080) on a display number the
# server picks itself, so parallel runs never share or race for a display.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r -t 30 num <"$fifo" || { echo "Xvfb did not start" >&2; kill "$xvfb" 2>/dev/null; exit 1; }
rm -f "$fifo"
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT
unset WAYLAND_DISPLAY
export DISPLAY=":$num"
"$@"
