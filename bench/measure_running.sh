#!/usr/bin/env bash
# Measures the running tool against the simulated controller: request cadence on
# the wire (from vtk_sim's log), and the program's CPU time and memory.
#
#   bench/measure_running.sh [--io] [--monitor] [seconds]     (default 20 s, full program)
#
# --monitor opens the exchange monitor ("Журнал обмена") at start.
# It runs scripts/run headless (under Xvfb) for that long and samples the program
# from /proc shortly before it ends, and each thread's wake-ups and CPU over the
# run's middle (the arrival stamper's among them). Linux only.
set -euo pipefail
cd "$(dirname "$0")/.."

args=()
seconds=20
for a in "$@"; do
  case "$a" in
    --io) args+=(--io) ;;
    --monitor) export VTK_OPEN_MONITOR=1 ;;
    *[!0-9]*|"") echo "usage: bench/measure_running.sh [--io] [--monitor] [seconds]" >&2; exit 2 ;;
    *) seconds=$a ;;
  esac
done
program=vtk_ravu_test
[ ${#args[@]} -gt 0 ] && program=vtk_io_test
build=${VTK_BUILD_DIR:-build}
demo="$build/demo"

env -u DISPLAY -u WAYLAND_DISPLAY VTK_DEMO_MS=$((seconds * 1000)) scripts/run "${args[@]}" >/tmp/vtk-measure-run.log 2>&1 &
runner=$!

pid=""
for _ in $(seq 600); do
  # This demo's copy only: other copies of the program may be running.
  pid=$(pgrep -n -f -- "^$(pwd)/$demo/$program\$" || true)
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || { cat /tmp/vtk-measure-run.log >&2; echo "the program did not start" >&2; exit 1; }

# Each thread's wake-ups (context switches) and scheduler CPU time (ns), by name.
threads() {
  for t in /proc/"$pid"/task/*; do
    printf '%s %s %s\n' "$(tr ' ' _ < "$t/comm")" \
      "$(awk '/^voluntary_ctxt_switches/ {v = $2} /^nonvoluntary_ctxt_switches/ {n = $2} END {print v + n}' "$t/status")" \
      "$(awk '{print $1}' "$t/schedstat")"
  done 2>/dev/null
}
# The threads are sampled over the run's middle, past start-up.
settle=$((seconds > 6 ? 3 : 1))
span=$((seconds > 6 ? seconds - 5 : 1))
sleep "$settle"
first=$(threads)
sleep "$span"
last=$(threads)
sleep $((seconds > settle + span + 1 ? seconds - settle - span - 1 : 0))
hz=$(getconf CLK_TCK)
read -r utime stime start < <(awk '{print $14, $15, $22}' "/proc/$pid/stat")
uptime=$(awk '{print $1}' /proc/uptime)
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
peak=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
wait "$runner"

awk -v hz="$hz" -v ut="$utime" -v st="$stime" -v start="$start" -v up="$uptime" -v rss="$rss" -v peak="$peak" '
  $2 == "RX" { t[n++] = $1 }
  END {
    if (n < 3) { print "too few requests in the log"; exit 1 }
    for (i = 1; i < n; i++) { d = (t[i] - t[i-1]) * 1000; sum += d; if (d > max) max = d; if (min == "" || d < min) min = d; gaps[i] = d }
    mean = sum / (n - 1)
    for (i = 1; i < n; i++) var += (gaps[i] - mean) ^ 2
    life = up - start / hz
    printf "requests:        %d in %.1f s (%.2f per second)\n", n, t[n-1] - t[0], (n - 1) / (t[n-1] - t[0])
    printf "interval (ms):   mean %.2f, min %.2f, max %.2f, std dev %.2f\n", mean, min, max, sqrt(var / (n - 1))
    printf "program CPU:     %.2f s over %.1f s of life (%.1f %% of one core)\n", (ut + st) / hz, life, 100 * (ut + st) / hz / life
    printf "program memory:  %d KiB resident, %d KiB peak\n", rss, peak
  }' "$demo/sim.log"
echo "threads over ${span} s (wake-ups and CPU a second):"
awk -v span="$span" 'NR == FNR { w[$1 " " ++k[$1]] = $2; c[$1 " " k[$1]] = $3; next }
  { key = $1 " " ++m[$1]; if (key in w) printf "  %-16s %7.1f wake-ups/s %9.3f ms CPU/s\n", $1, ($2 - w[key]) / span, ($3 - c[key]) / span / 1e6 }' \
  <(echo "$first") <(echo "$last")
