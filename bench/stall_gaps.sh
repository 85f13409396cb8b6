#!/usr/bin/env bash
# bench/stall_gaps.sh [BUILD_DIR] [STALLS] [SIM OPTIONS...]
# The window's step spacing when the machine freezes it now and then: vtk_ravu_test
# (offscreen) against vtk_sim over a pseudo-terminal pair of its own, stopped
# (SIGSTOP) STALLS times (default 12) for 20..45 ms every 0.3..0.5 s, as a busy
# machine does. Prints the gaps between the requests the simulator heard (its own
# timestamps): the steps it missed must not go out in a bunch, so the smallest gap
# stays near the 40 ms the window keeps, and most stay at its 50 ms tick.
# Example: bench/stall_gaps.sh build 12 --pace --turnaround 5
set -euo pipefail
build=$(realpath "${1:-build}"); stalls=${2:-12}; shift $(( $# > 2 ? 2 : $# )) || true
run=$(mktemp -d)
source "$(dirname "$0")/../scripts/lib/sim_pair.sh"
trap 'sim_pair_stop; [ -n "${KEEP_LOG:-}" ] && cp "$SIM_PAIR_LOG" "$KEEP_LOG"; rm -rf "$run"' EXIT
sim_pair_start "$run" "$build/bin/vtk_sim" "$@"
for p in "$SIM_PAIR_SOCAT_PID" "$SIM_PAIR_SIM_PID"; do chrt -f -p 10 "$p" >/dev/null 2>&1 || true; done
cp "$build/bin/vtk_ravu_test" "$run/"
sim_pair_ini "$run/тп.ini"
QT_QPA_PLATFORM=offscreen VTK_QUIT_AFTER_MS=600000 "$run/vtk_ravu_test" >/dev/null 2>&1 &
tool=$!
sim_pair_track "$tool"
for _ in $(seq 200); do grep -q ' RX ' "$SIM_PAIR_LOG" && break; sleep 0.05; done
for _ in $(seq "$stalls"); do
  sleep "0.$((3 + RANDOM % 3))"
  kill -STOP "$tool"
  sleep "0.0$((20 + RANDOM % 26))"
  kill -CONT "$tool"
done
sleep 0.3
kill "$tool"
wait "$tool" 2>/dev/null || true
awk '$2 == "RX" || $2 == "BAD" { if (n++) printf "%.3f\n", ($1 - t) * 1000; t = $1 }' "$SIM_PAIR_LOG" | sort -g |
  awk '{ v[n++] = $1 } END {
    if (n == 0) { print "no gaps"; exit 1 }
    printf "%d gaps after %d stalls: min %.1f / median %.1f / p99 %.1f / max %.1f ms\n", n, stalls, v[0],
           v[int((n - 1) / 2)], v[int(0.99 * (n - 1) + 0.5)], v[n - 1] }' stalls="$stalls"
echo "frames run together (BAD): $(grep -c ' BAD ' "$SIM_PAIR_LOG" || true); collisions: $(grep -c ' COLLISION ' "$SIM_PAIR_LOG" || true)"
