#!/usr/bin/env bash
# Start-up of the real window under Xvfb, from starting the launcher:
#   frame  the first drawn frame that shows more than the one flat colour of an
#          empty window (the screen's centre, captured until it does);
#   call   the page's first answered bound call: the settings file, which the
#          first goLoadSettings creates in a fresh data folder, appears.
# Prints each run and the medians in milliseconds.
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
app=$WORK/app-$RUN
mkdir -p "$app" "$WORK/tmp-$RUN"
cp "$LAUNCHER" "$app/jev-launcher"
start=$(date +%s%N)
TMPDIR="$WORK/tmp-$RUN" "$app/jev-launcher" &
pid=$!
frame="" call=""
for _ in $(seq 1 2000); do
  now=$(date +%s%N)
  if [ -z "$call" ] && [ -e "$app/jev-launcher.json" ]; then call=$(((now - start) / 1000000)); fi
  # the middle of a 1920x1080 screen, where the window is centred
  if [ -z "$frame" ] && import -silent -window root -crop 480x240+720+420 -depth 8 rgb:- 2>/dev/null |
    python3 "$WORK/colours.py"; then frame=$(((now - start) / 1000000)); fi
  if [ -n "$frame" ] && [ -n "$call" ]; then break; fi
  [ -n "$frame" ] && sleep 0.01
done
kill -TERM "$pid"; wait "$pid" || true
echo "${frame:-timeout} ${call:-timeout}"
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
  read -r frame call < <(WORK="$work" RUN=$run LAUNCHER="$launcher" "$here/../tests/window/with_xvfb.sh" "$work/measure.sh")
  echo "run $run: frame $frame ms, first answered call $call ms"
  frames+=("$frame") calls+=("$call")
done
median() { grep -v timeout | sort -n | awk '{a[NR]=$1} END{if(NR) print a[int((NR+1)/2)]; else print "timeout"}'; }
echo "median: frame $(printf '%s\n' "${frames[@]}" | median) ms, first answered call $(printf '%s\n' "${calls[@]}" | median) ms"
