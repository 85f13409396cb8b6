#!/usr/bin/env bash
# bench/stamp_lag.sh [--stress N] [BUILD_DIR] [EXCHANGES]
# The arrival stamp's own lag: bench/stamp_lag (the port service with an observer
# thread on the same terminal) against vtk_sim at 9600 with every byte its time and
# replies 5 ms after the request (--pace --turnaround 5), over a socat pair; with
# --stress N, N CPU hogs (stress-ng --cpu N) beside it, ended by PID at the end. The
# stamper thread runs as it asks (real-time where allowed) and, for comparison, put
# back to ordinary scheduling (as before it asked), in turns, twice each. Prints the
# lag's median, p99 and maximum and the share over 2 ms. Linux; root for the
# observer's and the simulator's real-time priority.
set -euo pipefail
stress=0
[ "${1:-}" = --stress ] && { stress=$2; shift 2; }
build=$(realpath "${1:-build}"); exchanges=${2:-500}
source "$(dirname "$0")/../scripts/lib/work_start.sh"
source "$(dirname "$0")/cpu_hogs.sh"
work_on_exit cpu_hogs_stop
run=$WORK_DIR
sim_pair_start "$run" "$build/bin/vtk_sim" --pace --turnaround 5
sim_pair_raise || true
cpu_hogs_start "$stress"
summary() {
  sort -n "$1" | awk -v what="$2" '{ v[n++] = $1; if ($1 > 2000) over++ } END {
    if (n == 0) { print what ": no data"; exit }
    printf "%s: %d replies, lag median %.2f / p99 %.2f / max %.2f ms, over 2 ms %d (%.1f %%)\n", what, n,
           v[int((n - 1) / 2)] / 1000, v[int(0.99 * (n - 1) + 0.5)] / 1000, v[n - 1] / 1000, over, 100 * over / n }'
}
: >"$run/ordinary" ; : >"$run/raised"
for _ in 1 2; do
  "$build/bench/stamp_lag" "$SIM_PAIR_APP" "$exchanges" --ordinary >>"$run/ordinary"
  "$build/bench/stamp_lag" "$SIM_PAIR_APP" "$exchanges" >>"$run/raised"
done
echo "load: stress-ng --cpu $stress, load average $(cut -d' ' -f1-3 /proc/loadavg)"
summary "$run/ordinary" "stamper at ordinary priority (before)"
summary "$run/raised" "stamper as it asks (after)"
