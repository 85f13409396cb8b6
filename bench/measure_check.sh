#!/usr/bin/env bash
# Measures vtk_check on a line that gives every byte its time (vtk_sim --pace,
# answering 5 ms after each request) against what that line allows: the whole
# check's time, and the floor read off the frames on the wire (each request and
# reply at the line's character time, the controller's start no sooner than the
# request's 3.5-character gap and the 5 ms turnaround, and 3.5 characters of
# quiet before the next request). Then the search (--find) for a controller at
# address 127 that answers 40 ms late, and for none at all.
#
#   bench/measure_check.sh [runs]        (default 3; Linux only)
#
# Uses vtk_check and vtk_sim from $VTK_BUILD_DIR/bin (default build-release/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
bin=$(cd "${VTK_BUILD_DIR:-build-release}/bin" && pwd)
source scripts/lib/work_start.sh
work=$WORK_DIR

# One run at line settings $2: vtk_sim with the options up to "--", vtk_check with
# the arguments after it. Leaves the wire log in $work/$1.log and the output in $work/$1.out.
run() {
  local name=$1 settings=$2
  shift 2
  local sim=() check=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do sim+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  check=("$@")
  sim_pair_start "$work" "$bin/vtk_sim" --settings "$settings" --pace "${sim[@]}"
  sim_pair_raise || true
  "$bin/vtk_check" --port "$SIM_PAIR_APP" --settings "$settings" --report "$work/report" "${check[@]}" \
    >"$work/$name.out" 2>"$work/$name.err" || true
  sim_pair_stop
  mv "$SIM_PAIR_LOG" "$work/$name.log"
}

# The floor of a check's wire log in seconds: per exchange the request, the
# controller's start (the later of the frame gap and the turnaround), the reply and
# the gap before the next request. $2: one character in microseconds.
floor() {
  awk -v c="$2" -v turn=5000 '
    function bytes(line) { return NF - 2 }
    $2 == "RX" { total += bytes($0) * c + (3.5 * c > turn ? 3.5 * c : turn) }
    $2 == "TX" { total += bytes($0) * c + 3.5 * c }
    END { printf "%.2f", total / 1e6 }' "$1"
}

# One character of 8N2 (11 bits) at $1 baud, in microseconds.
char_us() { awk -v b="$1" 'BEGIN { printf "%.3f", 11e6 / b }'; }

echo "| speed | whole check, s | floor from the wire, s | ratio |"
echo "|---|---|---|---|"
for speed in 9600 115200; do
  for r in $(seq "$runs"); do
    run "check$speed.$r" "$speed,n,8,2" --turnaround 5 --
    took=$(sed -n 's/^Время проверки: \([0-9.]*\) с$/\1/p' "$work/check$speed.$r.out")
    least=$(floor "$work/check$speed.$r.log" "$(char_us "$speed")")
    collisions=$(grep -c COLLISION "$work/check$speed.$r.log" || true)
    awk -v s="$speed" -v t="$took" -v f="$least" -v k="$collisions" \
      'BEGIN { printf "| %s | %.2f | %.2f | %.2f× | %s\n", s, t, f, t / f, (k > 0 ? k " collisions" : "") }'
  done
done
for speed in 9600 4800; do
  run "find$speed" "$speed,n,8,2" --turnaround 40 --address 127 -- --find
  awk '$2 == "RX" && !t0 { t0 = $1 } $2 == "RX" && $3 == "7F" && !t1 { t1 = $1 }
       END { printf "search at %s for a controller at address 127 that answers 40 ms late: %.2f s\n", s, t1 - t0 }' \
    s="$speed" "$work/find$speed.log"
done
