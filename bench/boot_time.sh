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
  colours=$(import -silent -window root -crop 480x270+720+405 png:- 2>/dev/null | convert png:- -format '%k' info: 2>/dev/null || echo 0)
  if [ "${colours:-0}" -gt 8 ]; then ms=$((($(date +%s%N) - start) / 1000000)); break; fi
done
kill -TERM "$pid"; wait "$pid" || true
echo "${ms:-timeout}"
MEASURE
chmod +x "$work/measure.sh"

results=()
for run in $(seq 1 "$runs"); do
  ms=$(WORK="$work" RUN=$run LAUNCHER="$launcher" "$here/../tests/window/with_xvfb.sh" "$work/measure.sh")
  echo "run $run: $ms ms"
  results+=("$ms")
done
printf '%s\n' "${results[@]}" | grep -v timeout | sort -n | awk '{a[NR]=$1} END{if(NR) print "median", a[int((NR+1)/2)], "ms"}'
