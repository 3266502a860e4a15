#!/usr/bin/env bash
# The launcher as a user starts it: a copy in a fresh directory, under a real
# X server. Checks the window (title, size, centred, drawn), the files beside
# the executable and in the temporary directory, a clean exit when asked to
# close, the failure without a display, and the browser host working without
# one. Screenshots go to $2.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
launcher=$1
shots=${2:-$PWD}
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/tmp"
cp "$launcher" "$work/app/jev-launcher"
export TMPDIR="$work/tmp"
fail() { echo "FAIL $*"; exit 1; }
pass() { echo "ok   $*"; }

# Without a display: a message on standard error and in the log, exit code 1.
set +e
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY ./app/jev-launcher 2>"$work/stderr.txt")
rc=$?
set -e
[ "$rc" = 1 ] || fail "exit code without a display is $rc, not 1"
grep -q '没有可用的图形显示' "$work/stderr.txt" || fail "no message on standard error: $(cat "$work/stderr.txt")"
grep -q '没有可用的图形显示' "$work/app/jev-launcher.log" || fail "no message in the log"
pass "without a display: message on standard error and in the log, exit code 1"

# The browser host needs no display: it announces its address in the log,
# answers a call and ends on goClose.
rm -f "$work/app/jev-launcher.log"
env -u DISPLAY -u WAYLAND_DISPLAY JEV_HOST=browser "$work/app/jev-launcher" &
bpid=$!
url=""
for _ in $(seq 1 120); do
  url=$(grep -o 'http://127.0.0.1:[0-9]*/?token=[0-9a-f]*' "$work/app/jev-launcher.log" 2>/dev/null | head -1 || true)
  [ -n "$url" ] && break
  sleep 0.25
done
[ -n "$url" ] || fail "no browser host line in the log"
grep -qE '^\[JEV\] browser host: http://127\.0\.0\.1:[0-9]+/\?token=[0-9a-f]{32}$' "$work/app/jev-launcher.log" ||
  fail "browser host line: $(cat "$work/app/jev-launcher.log")"
port=${url#http://127.0.0.1:}
port=${port%%/*}
token=${url##*token=}
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'POST /call/goClose?token=%s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]' \
  "$token" "$port" >&3
reply=$(cat <&3)
exec 3<&-
case "$reply" in "HTTP/1.1 200"*null) ;; *) fail "goClose answer: $reply" ;; esac
wait "$bpid" || fail "browser host exit code $?"
pass "browser host without a display: address in the log, goClose answered null, exit code 0"
set +e
JEV_HOST=browser JEV_BROWSER_PORT=http "$work/app/jev-launcher" 2>"$work/stderr.txt"
rc=$?
set -e
[ "$rc" = 1 ] && grep -q 'JEV_BROWSER_PORT 无效: http' "$work/stderr.txt" || fail "a bad JEV_BROWSER_PORT: exit $rc, $(cat "$work/stderr.txt")"
pass "a bad JEV_BROWSER_PORT: message and exit code 1"
rm -f "$work/app/jev-launcher.log"

cat >"$work/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
shots=$1
cd /  # the launcher finds its files by its own path, not the working directory
"$WORK/app/jev-launcher" &
pid=$!
geom=""
for _ in $(seq 1 120); do
  geom=$(xwininfo -root -tree | grep '"JEV Launcher v0.5.0"' | grep -o '[0-9]*x[0-9]*+[0-9]*+[0-9]*' | head -1 || true)
  [ -n "$geom" ] && break
  kill -0 "$pid" || { echo "FAIL launcher exited early"; exit 1; }
  sleep 0.5
done
[ -n "$geom" ] || { echo "FAIL no window titled JEV Launcher v0.5.0"; kill "$pid"; exit 1; }
echo "geometry $geom"
shot() {
  for _ in 1 2 3; do import -window root "$1" && return 0; sleep 0.5; done
  echo "FAIL no screenshot $1"
  return 1
}
# Half-way through the boot screen, then after it.
sleep 1.5
shot "$shots/launcher-boot.png"
sleep 5
shot "$shots/launcher.png"
kill -TERM "$pid"
wait "$pid"
echo "exit $?"
DRIVE
chmod +x "$work/drive.sh"
WORK="$work" timeout 150 "$here/with_xvfb.sh" "$work/drive.sh" "$shots" | tee "$work/drive.txt"

grep -q '^geometry 1440x810+240+135$' "$work/drive.txt" || fail "window is not 1440x810 centred on 1920x1080"
pass "window titled \"JEV Launcher v0.5.0\", 1440x810, centred"
grep -q '^exit 0$' "$work/drive.txt" || fail "launcher did not exit cleanly when closed"
pass "closing ends the program with exit code 0"
centre=$(convert "$shots/launcher.png" -format '%[pixel:p{960,540}]' info:)
[ "$centre" != "black" ] && [ "$centre" != "srgb(0,0,0)" ] || fail "the window area is not drawn"
pass "window drawn (centre pixel $centre); screenshots in $shots"
cmp -s "$work/tmp/jev-launcher/index.html" "$(dirname "$launcher")/generated/index.html" || fail "page file differs from the page"
pass "page written to \$TMPDIR/jev-launcher/index.html"
[ -f "$work/app/jev-launcher.log" ] || fail "no log file beside the executable"
[ "$(stat -c %a "$work/app/jev-launcher.log")" = 644 ] || fail "log file mode is not 0644"
pass "log file beside the executable, mode 0644"
[ -d "$work/app/webview/data" ] || fail "page storage is not beside the executable"
pass "page storage beside the executable"
echo "--- jev-launcher.log"
cat "$work/app/jev-launcher.log"
