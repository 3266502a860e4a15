#!/usr/bin/env bash
# Time from starting the launcher to the first drawn frame of its boot screen,
# in the real window under Xvfb: the screen's centre is captured until it shows
# more than the one flat colour of an empty window. Prints each run and the
# median in milliseconds.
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
ms=""
for _ in $(seq 1 400); do
  # the middle of a 1920x1080 screen, where the window is centred
  now=$(date +%s%N)
  if import -silent -window root -crop 480x240+720+420 -depth 8 rgb:- 2>/dev/null | python3 "$WORK/colours.py"; then ms=$(((now - start) / 1000000)); break; fi
done
kill -TERM "$pid"; wait "$pid" || true
echo "${ms:-timeout}"
MEASURE
chmod +x "$work/measure.sh"
# Succeeds when the screen's centre shows more than a few colours: an empty
# window is one flat colour, the boot screen its grid, glow and tiles. The
# time taken is that of the capture that saw it (its start).
cat >"$work/colours.py" <<'PY'
import sys
data = sys.stdin.buffer.read()
seen = {data[i:i + 3] for i in range(0, len(data) - 2, 3 * 7)}
sys.exit(0 if len(seen) > 8 else 1)
PY

results=()
for run in $(seq 1 "$runs"); do
  ms=$(WORK="$work" RUN=$run LAUNCHER="$launcher" "$here/../tests/window/with_xvfb.sh" "$work/measure.sh")
  echo "run $run: $ms ms"
  results+=("$ms")
done
printf '%s\n' "${results[@]}" | grep -v timeout | sort -n | awk '{a[NR]=$1} END{if(NR) print "median", a[int((NR+1)/2)], "ms"}'
