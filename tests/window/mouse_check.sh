#!/usr/bin/env bash
# Moves and resizes the frameless window with real pointer events (xdotool)
# through the page: a press in the middle drags the window, presses on the
# top-left and bottom-right corners resize it from those corners.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
cp "$1" "$work/mouse-check"

cat >"$work/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
cd "$WORK"
./mouse-check >out.txt &
pid=$!
for _ in $(seq 1 240); do grep -q READY out.txt && break; sleep 0.25; done
grep -q READY out.txt || { echo "FAIL page never loaded"; kill "$pid"; exit 1; }
geom() {
  xwininfo -name "JEV mouse check" |
    awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}
# Press at ($1,$2), move by ($3,$4) in two steps, release. The pauses let the
# page's call reach the window before the pointer moves on.
drag() {
  xdotool mousemove "$1" "$2"; sleep 0.3
  xdotool mousedown 1; sleep 0.6
  xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)); sleep 0.3
  xdotool mousemove $(($1 + $3)) $(($2 + $4)); sleep 0.3
  xdotool mouseup 1; sleep 0.6
}
check() {
  local got
  got=$(geom)
  if [ "$got" = "$2" ]; then echo "ok   $1 ($got)"; else echo "FAIL $1: want $2, got $got"; status=1; fi
}
status=0
read -r x y w h < <(geom)
echo "start $x $y $w $h"
drag $((x + 500)) $((y + 300)) 100 50
check "a press in the page moves the window" "$((x + 100)) $((y + 50)) $w $h"
read -r x y w h < <(geom)
drag $((x + w - 20)) $((y + h - 20)) 60 40
check "the bottom-right zone (17) resizes from that corner" "$x $y $((w + 60)) $((h + 40))"
read -r x y w h < <(geom)
drag $((x + 20)) $((y + 20)) -30 -20
check "the top-left zone (13) resizes from that corner" "$((x - 30)) $((y - 20)) $((w + 30)) $((h + 20))"
kill -TERM "$pid"
wait "$pid" || { echo "FAIL exit code $?"; status=1; }
exit $status
DRIVE
chmod +x "$work/drive.sh"
WORK="$work" TMPDIR="$work/tmp" timeout 150 "$here/with_xvfb.sh" "$work/drive.sh"
