#!/usr/bin/env bash
# Runs a launcher binary as a player would: as an ordinary user (nobody, when the
# tests run as root) with a home directory of its own, in a window under Xvfb,
# until its page has loaded the settings; then closes it. Prints "exit N".
# Usage: user_run.sh LAUNCHER HOME   (HOME is created, XDG_DATA_HOME=HOME/.local/share;
# the parent of HOME must be searchable by everyone)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != --in-x ]; then exec "$here/../window/with_xvfb.sh" "$0" --in-x "$@"; fi
launcher=$2
home=$3
mkdir -p "$home" "$home.tmp"
as_user=()
if [ "$(id -u)" = 0 ]; then
  chown 65534:65534 "$home" "$home.tmp"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
cd /
"${as_user[@]}" env HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" TMPDIR="$home.tmp" NO_AT_BRIDGE=1 "$launcher" &
pid=$!
# The page asks for the settings shortly after it has started.
for _ in $(seq 1 120); do
  [ -f "$(dirname "$launcher")/jev-launcher.json" ] || [ -f "$home/.local/share/jev-launcher/jev-launcher.json" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
xwininfo -root -tree | grep -q '"JEV Launcher v0.5.0"' && echo "window shown"
kill -TERM "$pid" 2>/dev/null || true
set +e
wait "$pid"
echo "exit $?"
