#!/usr/bin/env bash
# The Debian package as scripts/package makes it: its fields and files, its
# desktop entry, and the launcher unpacked from it (root-owned, as under /usr)
# run by a player. The package is unpacked into a temporary directory, never
# installed, so the machine's packages stay as they are.
# Usage: package.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
fail() { echo "FAIL $*"; exit 1; }
pass() { echo "ok   $*"; }
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.txt" 2>&1 || { cat "$work/cpack.txt"; fail "cpack"; }
deb=$(ls "$work"/out/jev-launcher_0.5.0_*.deb) || fail "no jev-launcher_0.5.0_ARCH.deb"
pass "built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = jev-launcher ] && [ "$(field Version)" = 0.5.0 ] && [ "$(field Section)" = games ] ||
  fail "control fields: $(dpkg-deb -f "$deb")"
depends=$(field Depends)
for d in libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4 libzip4 xdg-utils fonts-noto-cjk; do
  grep -q "\b$d\b" <<<"$depends" || fail "Depends lacks $d: $depends"
done
pass "Depends: $depends"

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/files.txt"
expect=(./usr/bin/jev-launcher ./usr/share/applications/jev-launcher.desktop
  ./usr/share/icons/hicolor/scalable/apps/jev-launcher.svg)
for s in 16 24 32 48 64 128 256; do expect+=("./usr/share/icons/hicolor/${s}x${s}/apps/jev-launcher.png"); done
for f in "${expect[@]}"; do grep -qx -- "$f" "$work/files.txt" || fail "package lacks $f"; done
pass "program, desktop entry and hicolor icons (SVG and 7 PNG sizes) under /usr"

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/jev-launcher.desktop" || fail "desktop entry does not validate"
entry="$root/usr/share/applications/jev-launcher.desktop"
for line in 'Exec=jev-launcher' 'Icon=jev-launcher' 'Categories=Game;'; do grep -qx "$line" "$entry" || fail "desktop entry lacks $line"; done
grep -q '^Comment=' "$entry" && grep -q '^Comment\[zh_CN\]=' "$entry" || fail "desktop entry lacks an English or Chinese comment"
for s in 16 256; do
  [ "$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${s}x${s}/apps/jev-launcher.png")" = "${s}x${s}" ] ||
    fail "the ${s}x${s} icon has another size"
done
pass "desktop entry validates; Game category, English and Chinese comments; icon sizes right"

# A player may not write in /usr/bin; as root the unpacked tree is writable, so make it not.
chmod -R a-w "$root/usr"
"$here/installed_run.sh" "$root/usr/bin/jev-launcher" "$work"
