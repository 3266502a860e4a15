#!/usr/bin/env bash
# The real page inside the real window, driven from the keyboard under Xvfb:
# the page's bound call (the version list) comes back as a pushed event that
# the page's own script handles (its console line reaches the log), and a
# confirm of the page appears as the launcher's dialog, titled "JEV Launcher"
# with the buttons 确定/取消 (screenshot in $2); answering 确定 reaches the page,
# which reloads and calls again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
launcher=$1
shots=${2:-$PWD}
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/tmp"
cp "$launcher" "$work/app/jev-launcher"

cat >"$work/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
shots=$1
log=$WORK/app/jev-launcher.log
# Every host leads to a closed local port: the version list fails at once.
TMPDIR=$WORK/tmp JEV_PAGE_CONSOLE=1 JEV_CONNECT_TO=::127.0.0.1:1 "$WORK/app/jev-launcher" &
pid=$!
handled() { local n; n=$(grep -c '版本列表加载失败' "$log" 2>/dev/null || true); echo "${n:-0}"; }
for _ in $(seq 1 480); do [ "$(handled)" -ge 1 ] && break; sleep 0.25; done
[ "$(handled)" -ge 1 ] || { echo "FAIL the page never handled the version list's event"; kill "$pid"; exit 1; }
echo "page handled the pushed event"
sleep 4  # the boot screen has left
# the customise button of the title bar (window 1440x810 at +240+135), then
# the dialog's 重置, which asks for confirmation
xdotool mousemove 1464 162 click 1; sleep 1.5
xdotool mousemove 553 780 click 1
title=""
for _ in $(seq 1 40); do
  title=$(xwininfo -root -tree | grep -o '"JEV Launcher"' | head -1 || true)
  [ -n "$title" ] && break
  sleep 0.25
done
[ -n "$title" ] || { echo "FAIL no dialog titled JEV Launcher"; import -window root "$shots/page-dialog-missing.png"; kill "$pid"; exit 1; }
echo "dialog titled JEV Launcher"
sleep 1
import -window root "$shots/page-confirm.png"
xdotool key Return  # 确定 is the default answer: the page resets and reloads
for _ in $(seq 1 240); do [ "$(handled)" -ge 2 ] && break; sleep 0.25; done
[ "$(handled)" -ge 2 ] || { echo "FAIL the answer did not reach the page"; kill "$pid"; exit 1; }
echo "answer reached the page"
kill -TERM "$pid"
wait "$pid"
echo "exit $?"
DRIVE
chmod +x "$work/drive.sh"
WORK="$work" timeout 170 "$here/with_xvfb.sh" "$work/drive.sh" "$shots" | tee "$work/drive.txt"
grep -q '^page handled the pushed event$' "$work/drive.txt" || exit 1
grep -q '^dialog titled JEV Launcher$' "$work/drive.txt" || exit 1
grep -q '^answer reached the page$' "$work/drive.txt" || exit 1
grep -q '^exit 0$' "$work/drive.txt" || { echo "FAIL launcher did not exit cleanly"; exit 1; }
echo "ok   bound call and pushed event through the real page; the page's confirm is the launcher's dialog; screenshot $shots/page-confirm.png"
