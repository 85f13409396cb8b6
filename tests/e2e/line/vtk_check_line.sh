#!/bin/bash
# vtk_check on a line that gives every byte its time (vtk_sim --pace: half duplex,
# a byte sent into a reply cuts it and is logged COLLISION), one case per call:
#   speed_N           a good controller at speed N (every speed of the port dialog)
#   turnaround_40     a controller that starts its replies 40 ms late, no setting
#   echo              an adapter that sends every request back ahead of the reply
#   silent            a controller that never answers: failed, never talked over
#   other_address     replies carry another address: the unit fails
#   signal_INT|TERM|HUP  a stop signal while "Выходы" switches output 5 on: the
#                     outputs end off, the record says "Проверка прервана", exit 128+N
#   port_gone         the line goes away mid-check: "пропал", exit 2, no record
# Usage: vtk_check_line.sh BIN_DIR CASE
set -u
bin=$(cd "$1" && pwd)
case_name=$2
# shellcheck source=scripts/lib/sim_pair.sh
source "$(dirname "$0")/../../../scripts/lib/sim_pair.sh"
work=$(mktemp -d)
cleanup() {
  sim_pair_stop
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
printf '[Check]\nExchanges=20\n' > quick.ini
fail=0
say() { echo "$*"; fail=1; }

settings=9600,n,8,2 sim_args=(--turnaround 5) want_exit=0
case $case_name in
  speed_*) settings=${case_name#speed_},n,8,2 ;;
  turnaround_40) sim_args=(--turnaround 40) ;;
  echo) sim_args+=(--echo) ;;
  silent) sim_args+=(--silence); want_exit=1 ;;
  other_address) sim_args+=(--wrong-address); want_exit=1 ;;
  signal_INT) want_exit=130 ;;
  signal_TERM) want_exit=143 ;;
  signal_HUP) want_exit=129 ;;
  port_gone) want_exit=2 ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac
sim_pair_start "$work" "$bin/vtk_sim" --settings "$settings" --pace "${sim_args[@]}" || exit 1
for p in "$SIM_PAIR_SOCAT_PID" "$SIM_PAIR_SIM_PID"; do chrt -f -p 10 "$p" >/dev/null 2>&1 || true; done
run=("$bin/vtk_check" --port "$SIM_PAIR_APP" --settings "$settings" --recipe quick.ini --report report)

# wait_log PATTERN: until the simulator's wire log has a line matching PATTERN.
wait_log() {
  local i
  for i in $(seq 1 600); do
    grep -qE "$1" "$SIM_PAIR_LOG" && return 0
    sleep 0.1
  done
  return 1
}

case $case_name in
  signal_*|port_gone)
    "${run[@]}" > out.txt 2> err.txt &
    pid=$!
    # Output 5 alone: written with function 16 to register 202.
    wait_log " RX 01 10 00 CA 00 01 02 00 10 " || say "output 5 was never switched on"
    if [ "$case_name" = port_gone ]; then
      kill "$SIM_PAIR_SIM_PID" "$SIM_PAIR_SOCAT_PID" 2>/dev/null
    else
      kill -s "${case_name#signal_}" "$pid"
    fi
    wait "$pid"
    got=$?
    ;;
  *)
    "${run[@]}" > out.txt 2> err.txt
    got=$?
    ;;
esac

[ "$got" = "$want_exit" ] || say "exit $got, expected $want_exit"
grep -q COLLISION "$SIM_PAIR_LOG" && say "a request was sent into a reply"
case $case_name in
  speed_*|turnaround_40|echo)
    grep -q '^Связь: Годен' out.txt || say "the link step did not pass"
    grep -q '^Память: Годен' out.txt || say "the memory step did not pass"
    ;;
  silent) grep -q '^Связь: Не годен' out.txt || say "a silent unit passed the link step" ;;
esac
case $case_name in
  echo) grep -q 'Задержка ответа: не измерена' err.txt || say "the echo's arrival was taken for the reply's delay" ;;
  other_address) grep -q 'нет ответа' err.txt || say "another unit's replies are not left unanswered" ;;
  signal_*)
    grep -q 'Проверка прервана' out.txt || say "the record does not say the check was stopped"
    # The last write to the outputs switches them all off.
    last=$(grep -E ' RX 01 10 00 CA 00 01 02 ' "$SIM_PAIR_LOG" | tail -1)
    case $last in *" RX 01 10 00 CA 00 01 02 00 00 "*) ;; *) say "outputs left as: $last" ;; esac
    ls report/*.pdf > /dev/null 2>&1 || say "no PDF"
    [ "$(wc -l < "report/журнал проверок.csv")" = 2 ] || say "no register row"
    ;;
  port_gone)
    grep -q 'пропал' err.txt || say "the vanished port is not named"
    [ -e "report/журнал проверок.csv" ] && say "a verdict was recorded against the unit"
    ;;
esac
if [ $fail != 0 ]; then echo "--- stdout"; cat out.txt; echo "--- stderr"; cat err.txt; echo "--- wire"; tail -20 "$SIM_PAIR_LOG"; fi
exit $fail
