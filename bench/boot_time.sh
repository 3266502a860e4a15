#!/usr/bin/env bash
# Start-up of the real window under Xvfb, from starting the launcher:
#   frame  the first drawn frame that shows more than the one flat colour of an
#          empty window (the screen's centre, captured until it does);
#   call   the page's first answered bound call: the settings file, which the
#          first goLoadSettings creates in a fresh data folder, appears;
#   idle   5 s after that call (the version list asked for in vain: there is
#          no network), the launcher and the web engine's processes it
#          started: their resident memory summed (RSS, which counts a shared
#          library once in every process) and their proportional share (PSS,
#          which splits it among them).
# The frame is measured in a start of its own: the screen captures that find
# it take a core, which would slow the start they watch. Prints each run and
# the medians (milliseconds, MB).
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
if [ "$WHAT" = call ]; then
  # Watched from one process that sleeps between looks: a shell loop would
  # start a process for every look and take the launcher's cores.
  exec python3 "$WORK/first_call.py" "$app/jev-launcher" "$WORK/tmp-$WHAT-$RUN"
fi
start=$(date +%s%N)
TMPDIR="$WORK/tmp-$WHAT-$RUN" "$app/jev-launcher" &
pid=$!
found=""
for _ in $(seq 1 2000); do
  now=$(date +%s%N)
  # the middle of a 1920x1080 screen, where the window is centred
  if import -silent -window root -crop 480x240+720+420 -depth 8 rgb:- 2>/dev/null | python3 "$WORK/colours.py"; then
    found=$(((now - start) / 1000000)); break
  fi
done
kill -TERM "$pid"; wait "$pid" || true
echo "${found:-timeout}"
MEASURE
cat >"$work/first_call.py" <<'PY'
import os, subprocess, sys, time
launcher, tmp = sys.argv[1], sys.argv[2]
settings = os.path.join(os.path.dirname(launcher), "jev-launcher.json")

def tree(pid):
    """pid and every process below it."""
    children = {}
    for d in os.listdir("/proc"):
        try:
            with open(f"/proc/{d}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(ppid, []).append(int(d))
        except (ValueError, OSError):
            pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo += children.get(p, [])
    return out

def memory_mb(pids):
    """RSS and PSS of the processes, summed, in MB."""
    rss = pss = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    k, v = line.split(":", 1)[0], line.split()[1:2]
                    if k == "Rss": rss += int(v[0])
                    if k == "Pss": pss += int(v[0])
        except OSError:
            pass
    return round(rss / 1024), round(pss / 1024)

start = time.monotonic()
p = subprocess.Popen([launcher], env=dict(os.environ, TMPDIR=tmp))
found, rss, pss = "timeout", "-", "-"
while time.monotonic() - start < 20:
    if os.path.exists(settings):
        found = str(round((time.monotonic() - start) * 1000))
        break
    time.sleep(0.002)
if found != "timeout":
    time.sleep(5)
    pids = tree(p.pid)
    rss, pss = memory_mb(pids)
    rss, pss = f"{rss}/{len(pids)}", str(pss)
p.terminate()
p.wait()
print(found, rss, pss)
PY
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

frames=() calls=() rsss=() psss=()
for run in $(seq 1 "$runs"); do
  read -r frame < <(WORK="$work" RUN=$run WHAT=frame LAUNCHER="$launcher" "$here/../tests/window/with_xvfb.sh" "$work/measure.sh")
  read -r call rss pss < <(WORK="$work" RUN=$run WHAT=call LAUNCHER="$launcher" "$here/../tests/window/with_xvfb.sh" "$work/measure.sh")
  echo "run $run: frame $frame ms, first answered call $call ms, idle RSS ${rss%/*} MB in ${rss#*/} processes, PSS $pss MB"
  frames+=("$frame") calls+=("$call") rsss+=("${rss%/*}") psss+=("$pss")
done
median() { grep -v 'timeout\|^-$' | sort -n | awk '{a[NR]=$1} END{if(NR) print a[int((NR+1)/2)]; else print "timeout"}'; }
echo "median: frame $(printf '%s\n' "${frames[@]}" | median) ms, first answered call $(printf '%s\n' "${calls[@]}" | median) ms," \
  "idle RSS $(printf '%s\n' "${rsss[@]}" | median) MB, PSS $(printf '%s\n' "${psss[@]}" | median) MB"
