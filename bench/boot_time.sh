#!/usr/bin/env bash
# Start-up of the real window under Xvfb, from starting the launcher:
#   frame  the first drawn frame that shows more than the one flat colour of an
#          empty window (the screen's centre, captured until it does);
#   call   the page's first answered bound call: the settings file, which the
#          first goLoadSettings creates in a fresh data folder, appears.
# Each is measured in a start of its own: the screen captures that find the
# frame take a core of their own, which would slow the start they watch for
# the call. Prints each run and the medians in milliseconds.
#
#   bench/boot_time.sh build/jev-launcher [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
launcher=$(realpath "$1")
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/measure.sh" <<'MEASURE'
#!/usr/bin/env bash
set -euo pipefail
app=$WORK/app-$WHAT-$RUN
mkdir -p "$app" "$WORK/tmp-$WHAT-$RUN"
cp "$LAUNCHER" "$app/jev-launcher"
start=$(date +%s%N)
TMPDIR="$WORK/tmp-$WHAT-$RUN" "$app/jev-launcher" &
pid=$!
found=""
for _ in $(seq 1 2000); do
  now=$(date +%s%N)
  if [ "$WHAT" = call ]; then
    if [ -e "$app/jev-launcher.json" ]; then found=$(((now - start) / 1000000)); break; fi
    sleep 0.005
  # the middle of a 1920x1080 screen, where the window is centred
  elif import -silent -window root -crop 480x240+720+420 -depth 8 rgb:- 2>/dev/null | python3 "$WORK/colours.py"; then
    found=$(((now - start) / 1000000)); break
  fi
done
kill -TERM "$pid"; wait "$pid" || true
echo "${found:-timeout}"
MEASURE
chmod +x "$work/measure.sh"
# Succeeds when the screen's centre shows more than a few colours: an empty
# window is one flat colour, the page its frame and text. The time taken is
# that of the capture that saw it (its start).
cat >"$work/colours.py" <<'PY'
import sys
data = sys.stdin.buffer.read()
seen = {data[i:i + 3] for i in range(0, len(data) - 2, 3 * 7)}
sys.exit(0 if len(seen) > 8 else 1)
PY

frames=() calls=()
for run in $(seq 1 "$runs"); do
  read -r frame < <(WORK="$work" RUN=$run WHAT=frame LAUNCHER="$launcher" "$here/../tests/window/with_xvfb.sh" "$work/measure.sh")
  read -r call < <(WORK="$work" RUN=$run WHAT=call LAUNCHER="$launcher" "$here/../tests/window/with_xvfb.sh" "$work/measure.sh")
  echo "run $run: frame $frame ms, first answered call $call ms"
  frames+=("$frame") calls+=("$call")
done
median() { grep -v timeout | sort -n | awk '{a[NR]=$1} END{if(NR) print a[int((NR+1)/2)]; else print "timeout"}'; }
echo "median: frame $(printf '%s\n' "${frames[@]}" | median) ms, first answered call $(printf '%s\n' "${calls[@]}" | median) ms"
