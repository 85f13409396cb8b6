#!/usr/bin/env bash
# Measures vtk_check against the simulated controller over a pseudo-terminal
# pair of its own: the cadence of the requests on the wire while the check runs
# (gaps between the frames vtk_sim heard, from its own timestamps), the whole
# check's time, and the time of the search (--find) for a controller at address
# 17 and for none at all (every address at every common speed).
#
#   bench/measure_check.sh [runs] [SIM OPTIONS...]   (default 3 runs; Linux only)
#
# SIM OPTIONS go to every vtk_sim started (--pace --turnaround 5: a real line's
# timing at 9600 rather than a pseudo-terminal's).
#
# Uses vtk_check and vtk_sim from $VTK_BUILD_DIR/bin (default build-release/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
shift $(( $# > 0 ? 1 : 0 ))
sim_options=("$@")
bin=$(cd "${VTK_BUILD_DIR:-build-release}/bin" && pwd)
work=$(mktemp -d)
source scripts/lib/sim_pair.sh
cleanup() {
  sim_pair_stop
  rm -rf "$work"
}
trap cleanup EXIT

# One run: vtk_sim with options $2..., vtk_check with the arguments after "--".
# Leaves the wire log in $work/$1.log and vtk_check's output in $work/$1.out.
run() {
  local name=$1
  shift
  local sim=() check=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do sim+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  check=("$@")
  sim_pair_start "$work" "$bin/vtk_sim" "${sim_options[@]}" "${sim[@]}"
  local start end
  start=$(date +%s.%N)
  "$bin/vtk_check" --port "$SIM_PAIR_APP" --report "$work/report" "${check[@]}" >"$work/$name.out" 2>"$work/$name.err" || true
  end=$(date +%s.%N)
  echo "$start $end" >"$work/$name.wall"
  sim_pair_stop
  # The wire log is kept under the run's name: the next run's pair starts a new one.
  mv "$SIM_PAIR_LOG" "$work/$name.log"
  grep -h "Не годен" "$work/$name.err" || true
}

# Gaps between the requests vtk_sim heard (RX and BAD lines), in ms.
gaps() { awk '$2 == "RX" || $2 == "BAD" { if (n++) printf "%.3f\n", ($1 - t) * 1000; t = $1 }' "$1"; }

# min / median / p99 / max of the numbers on standard input.
summary() {
  sort -g | awk '{ v[n++] = $1 } END {
    if (n == 0) { print "no data"; exit }
    p99 = v[int(0.99 * (n - 1) + 0.5)]
    printf "%d gaps: min %.1f / median %.1f / p99 %.1f / max %.1f ms\n", n, v[0], v[int((n - 1) / 2)], p99, v[n - 1] }'
}

all_gaps=$work/gaps.txt
: >"$all_gaps"
for r in $(seq "$runs"); do
  run "check$r" --
  gaps "$work/check$r.log" >>"$all_gaps"
  echo "check run $r: $(grep -E '^(Итог|Время проверки)' "$work/check$r.out" | tr '\n' ' ')"
  run "find$r" --address 17 -- --find
  # The search: from the first request to the first of the check at the address found.
  awk '$2 == "RX" && !t0 { t0 = $1 } $2 == "RX" && $3 == "11" && !t1 { t1 = $1 }
       END { printf "search for address 17, run %d: %.2f s\n", r, t1 - t0 }' r="$r" "$work/find$r.log"
done
echo "cadence while the check runs: $(summary <"$all_gaps")"
run none --silence -- --find
read -r start end <"$work/none.wall"
awk -v s="$start" -v e="$end" 'BEGIN { printf "search with nobody answering (127 addresses x 6 speeds): %.1f s\n", e - s }'
