#!/usr/bin/env bash
# vtk_check through a gateway on loopback against the same check on a
# pseudo-terminal: the whole check's time through vtk_sim --tcp (RTU frames
# passed through, and Modbus TCP) beside vtk_sim on a socat pair, the framing
# found by itself each time; then the search for a controller at address 127
# through each gateway, against its bound of 127 x the reply timeout + 10 %.
#
#   bench/gateway_check.sh [runs]        (default 3; Linux only)
#
# Uses vtk_check and vtk_sim from $VTK_BUILD_DIR/bin (default build-release/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
bin=$(cd "${VTK_BUILD_DIR:-build-release}/bin" && pwd)
source scripts/lib/work_start.sh
work=$WORK_DIR
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
timeout_ms=250  # the gateway's default reply timeout

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", b - a }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# check_on PORT [ARGS...]: the whole run's time in seconds, start-up and record included.
check_on() {
  local port=$1 start
  shift
  start=$(now)
  "$bin/vtk_check" --port "$port" --report "$work/report" "$@" >"$work/out" 2>"$work/err" || true
  grep -q "^Связь: Годен" "$work/err" || { cat "$work/err" >&2; echo "the check did not pass" >&2; exit 1; }
  seconds "$start" "$(now)"
}

# sim_gateway MODE [SIM OPTIONS...]: vtk_sim behind its own gateway; sets gw.
sim_gateway() {
  local mode=$1 i
  shift
  local opts=(--tcp 0)
  [ "$mode" = mbap ] && opts+=(--mbap)
  rm -f "$work/gw-sim.log"
  "$bin/vtk_sim" "${opts[@]}" "$@" >"$work/gw-sim.log" 2>&1 </dev/null &
  sim_pair_track $!
  for ((i = 0; i < 400; i++)); do grep -q ' INFO ready' "$work/gw-sim.log" 2>/dev/null && break; sleep 0.05; done
  gw="127.0.0.1:$(sed -n 's/.* INFO tcp 127.0.0.1:\([0-9]*\).*/\1/p' "$work/gw-sim.log")"
}

echo "| line | whole check, s (median of $runs) | against the pseudo-terminal |"
echo "|---|---|---|"
for r in $(seq "$runs"); do
  sim_pair_start "$work" "$bin/vtk_sim"
  check_on "$SIM_PAIR_APP" >>"$work/pty.times"
  sim_pair_stop
  for mode in rtu mbap; do
    sim_gateway "$mode"
    check_on "$gw" >>"$work/$mode.times"
    sim_pair_stop
  done
done
pty=$(median <"$work/pty.times")
echo "| pseudo-terminal | $pty | 1.00 |"
for mode in rtu mbap; do
  t=$(median <"$work/$mode.times")
  echo "| gateway, $mode | $t | $(awk -v a="$t" -v b="$pty" 'BEGIN { printf "%.2f", a / b }') |"
done

echo
echo "| gateway | search, s | bound 127 x $timeout_ms ms + 10 %, s |"
echo "|---|---|---|"
bound=$(awk -v t="$timeout_ms" 'BEGIN { printf "%.2f", 127 * t / 1000 * 1.1 }')
# search MODE WHO [SIM OPTIONS...]: the search's time, to the line that ends it.
search() {
  local mode=$1 who=$2
  shift 2
  sim_gateway "$mode" "$@"
  local start end pid
  rm -f "$work/err"
  start=$(now)
  "$bin/vtk_check" --port "$gw" --find --report "$work/report" >"$work/out" 2>"$work/err" &
  pid=$!
  while kill -0 "$pid" 2>/dev/null && ! grep -qE "Найден контроллер|не найден|не отвечает" "$work/err" 2>/dev/null; do sleep 0.01; done
  end=$(now)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sim_pair_stop
  echo "| $mode, $who | $(seconds "$start" "$end") ($(grep -oE "Найден контроллер: адрес [0-9]+|контроллер не найден|не отвечает ни" "$work/err")) | $bound |"
}
for mode in rtu mbap; do
  search "$mode" "address 127" --address 127
  search "$mode" "nobody answers" --silence
done
