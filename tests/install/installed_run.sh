#!/usr/bin/env bash
# An installed launcher (in a directory the player may not write) run by a
# player: it opens its window and writes only under $XDG_DATA_HOME/jev-launcher,
# its game directory included.
# Usage: installed_run.sh LAUNCHER WORK   (WORK: an empty directory for the player's home)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
launcher=$1
work=$2
fail() { echo "FAIL $*"; exit 1; }
pass() { echo "ok   $*"; }

app=$(dirname "$launcher")
before=$(ls -A "$app")
home="$work/home"
"$here/user_run.sh" "$launcher" "$home" | tee "$work/run.txt"
grep -q '^window shown$' "$work/run.txt" || fail "no window"
grep -q '^exit 0$' "$work/run.txt" || fail "the launcher did not end cleanly"
[ "$(ls -A "$app")" = "$before" ] || fail "wrote beside the executable: $(ls -A "$app")"
pass "nothing written beside the executable"

data="$home/.local/share/jev-launcher"
for f in jev-launcher.json jev-launcher.log; do [ -f "$data/$f" ] || fail "no $f in $data"; done
[ -d "$data/webview" ] || fail "page storage is not in $data"
grep -q "\"gameDir\": \"data\"" "$data/jev-launcher.json" || fail "game directory: $(grep gameDir "$data/jev-launcher.json")"
pass "settings, log, page storage and game directory under \$XDG_DATA_HOME/jev-launcher"
# The graphics driver keeps its shader cache in $XDG_CACHE_HOME, where caches belong.
others=$(cd "$home" && find . \( -path ./.local/share/jev-launcher -o -path ./.cache \) -prune -o -type f -print)
[ -z "$others" ] || fail "files written elsewhere in the home directory: $others"
pass "nothing else written in the home directory (caches of system libraries aside: $(cd "$home" && find .cache -type f 2>/dev/null | tr '\n' ' '))"
