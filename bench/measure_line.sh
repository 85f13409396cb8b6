#!/usr/bin/env bash
# Several units at once: vtk_check with 1, 2, 4 and 8 ports, each on a simulator
# that gives every byte its time (vtk_sim --pace, answering 5 ms after a request)
# at 9600, the default recipe. Prints, for each count, the wall time of the whole
# run, its ratio to one unit's, and the CPU time (user + system, vtk_check and its
# unit processes) per unit.
#
#   bench/measure_line.sh [runs]        (default 2; Linux only)
#
# Uses vtk_check and vtk_sim from $VTK_BUILD_DIR/bin (default build-release/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-2}
bin=$(cd "${VTK_BUILD_DIR:-build-release}/bin" && pwd)
source scripts/lib/work_start.sh
work=$WORK_DIR

ports=()
for s in $(seq 1 8); do
  mkdir -p "$work/pair$s"
  sim_pair_start "$work/pair$s" "$bin/vtk_sim" --pace --turnaround 5
  for p in "$SIM_PAIR_SOCAT_PID" "$SIM_PAIR_SIM_PID"; do chrt -f -p 10 "$p" >/dev/null 2>&1 || true; done
  ports+=("$SIM_PAIR_APP")
done

printf '%-6s %-10s %-10s %-14s\n' units "time, s" "/ 1 unit" "CPU per unit, s"
one=""
for n in 1 2 4 8; do
  args=()
  for s in $(seq 0 $((n - 1))); do args+=(--port "${ports[$s]}"); done
  for r in $(seq 1 "$runs"); do
    # Wall and CPU time of vtk_check and every unit process it waited for.
    start=$(date +%s.%N)
    (
      "$bin/vtk_check" "${args[@]}" --report "$work/report" >"$work/out" 2>"$work/err" || true
      times >"$work/times"  # not in a pipe: a pipe's part is a process of its own
    )
    read -r user sys < <(tail -1 "$work/times" | sed 's/[ms]/ /g' | awk '{ print $1 * 60 + $2, $3 * 60 + $4 }')
    wall=$(echo "$(date +%s.%N) - $start" | bc)
    grep -c '^Место \|^Итог' "$work/out" >/dev/null || { cat "$work/err"; exit 1; }
    [ -z "$one" ] && one=$wall
    printf '%-6s %-10.2f %-10.2f %-14.3f\n' "$n" "$wall" "$(echo "$wall / $one" | bc -l)" \
      "$(echo "($user + $sys) / $n" | bc -l)"
  done
done
