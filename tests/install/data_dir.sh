#!/usr/bin/env bash
# Where the launcher writes, as a player runs it: a copy in a directory the
# player owns keeps everything beside itself (the portable layout) and leaves
# the user's data directory alone; a copy the player may not write beside (as
# installed under /usr) uses $XDG_DATA_HOME/jev-launcher.
# Usage: data_dir.sh LAUNCHER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL $*"; exit 1; }
pass() { echo "ok   $*"; }
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"

mkdir -p "$work/portable/app"
cp "$1" "$work/portable/app/jev-launcher"
[ "$(id -u)" = 0 ] && chown 65534:65534 "$work/portable/app"
"$here/user_run.sh" "$work/portable/app/jev-launcher" "$work/portable/home" | tee "$work/portable/run.txt"
grep -q '^exit 0$' "$work/portable/run.txt" || fail "portable copy did not end cleanly"
app="$work/portable/app"
for f in jev-launcher.json jev-launcher.log; do [ -f "$app/$f" ] || fail "no $f beside the portable copy"; done
[ -d "$app/webview" ] || fail "page storage is not beside the portable copy"
grep -q "\"gameDir\": \"data\"" "$app/jev-launcher.json" || fail "game directory: $(grep gameDir "$app/jev-launcher.json")"
[ ! -e "$work/portable/home/.local/share/jev-launcher" ] || fail "a portable copy wrote into the user's data directory"
pass "portable copy: settings, log, page storage and game directory beside the executable"

mkdir -p "$work/installed/app"
cp "$1" "$work/installed/app/jev-launcher"
chmod 555 "$work/installed/app"
"$here/installed_run.sh" "$work/installed/app/jev-launcher" "$work/installed"
