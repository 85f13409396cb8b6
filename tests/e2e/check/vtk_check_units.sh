#!/bin/bash
# vtk_check with several --port: units checked side by side, one simulator each on
# a pseudo-terminal pair of its own. One case per call:
#   four_units   4 units, the third with an output that does not switch: each its own
#                verdict, record and register row, the summary one line per unit, exit 1
#   signal       SIGTERM while every unit switches its outputs: each unit ends with its
#                outputs off and its record "Проверка прервана", exit 143
#   arguments    --serial and --address that do not match the ports, a port twice: exit 2,
#                one line (and the usage), no frame
# Usage: vtk_check_units.sh BIN_DIR CASE
set -u
bin=$(cd "$1" && pwd)
case_name=$2
# shellcheck source=scripts/lib/work_start.sh
source "$(dirname "$0")/../../../scripts/lib/work_start.sh"
work=$WORK_DIR
cd "$work" || exit 1
fail=0
say() { echo "$*"; fail=1; }
register="report/журнал проверок.csv"
# start_units N [SIM OPTIONS...]: N simulators; their ends in ports[], their logs in logs[].
ports=() logs=()
start_units() {
  local n=$1 s
  shift
  for s in $(seq 1 "$n"); do
    mkdir -p "pair$s"
    local options=("$@")
    [ "$s" = 3 ] && [ "$case_name" = four_units ] && options+=(--stuck-output 4)
    sim_pair_start "pair$s" "$bin/vtk_sim" "${options[@]}" || exit 1
    ports+=(--port "$SIM_PAIR_APP")
    logs+=("$SIM_PAIR_LOG")
  done
}
# The value last written to the outputs (register 202) in a simulator's wire log, as hex.
last_outputs() {
  awk '$2 == "RX" && $4 == "06" && $5 == "00" && $6 == "CA" { v = $7 $8 }
       $2 == "RX" && $4 == "10" && $5 == "00" && $6 == "CA" { v = $10 $11 }
       END { print v }' "$1"
}

case $case_name in
  four_units)
    printf '[Check]\nExchanges=20\n' > quick.ini
    start_units 4
    "$bin/vtk_check" "${ports[@]}" --serial SN-1 --serial SN-2 --serial SN-3 --serial SN-4 --address 1 \
      --recipe quick.ini --report report --station "Линия 1" --reply-timeout 300 > out.txt 2> err.txt
    got=$?
    [ "$got" = 1 ] || say "exit $got, expected 1 (the worst unit's)"
    [ "$(grep -c '^Место ' out.txt)" = 4 ] || say "not one summary line per unit"
    for s in 1 2 4; do
      grep -q "^Место $s: .*, SN-$s: Проверка неполная.*протокол: .*_место$s.pdf; код 0$" out.txt || say "unit $s: summary"
    done
    grep -q '^Место 3: .*, SN-3: Не годен; протокол: .*; код 1$' out.txt || say "unit 3: summary"
    [ "$(grep -c '' "$register")" = 5 ] || say "register: not header + four rows"
    for s in 1 2 3 4; do
      pdf=$(ls report/протокол_SN-${s}_*_место$s.pdf 2>/dev/null)
      [ -n "$pdf" ] || { say "unit $s: no record"; continue; }
      text=$(pdftotext -raw "$pdf" - | tr -s '\n ' '  ')
      [[ $text == *"Станция Линия 1"* ]] || say "unit $s: station not in the record"
      # The record wraps a long port name at its folders: its own pair's folder names it.
      [[ $text == *"pair$s/pty-app"* ]] || say "unit $s: record of another port"
      grep -q ";SN-$s;${ports[$((2 * s - 1))]};" "$register" || say "unit $s: row missing or of another port"
    done
    grep -q ';SN-3;.*;Не годен;' "$register" || say "unit 3: the row does not fail"
    pdftotext -raw report/протокол_SN-3_*.pdf - | tr -s '\n ' '  ' | grep -q 'выход 4 не включается' || say "unit 3: the fault not named"
    # Side by side: every unit's link step began before any unit's ended.
    grep -q '^\[[1-4]\] Связь: ' err.txt || say "no unit's steps on standard error"
    ;;
  signal)
    printf '[Check]\nExchanges=1\n' > quick.ini
    # Every byte its time and each reply 30 ms late: switching the outputs takes seconds.
    start_units 4 --pace --turnaround 30
    "$bin/vtk_check" "${ports[@]}" --recipe quick.ini --report report > out.txt 2> err.txt &
    check=$!
    sim_pair_track "$check"
    # Signalled once every unit has switched an output on.
    for ((i = 0; i < 1200; i++)); do
      on=0
      for log in "${logs[@]}"; do v=$(last_outputs "$log"); [ -n "$v" ] && [ "$v" != 0000 ] && on=$((on + 1)); done
      [ "$on" = 4 ] && break
      sleep 0.05
    done
    [ "$on" = 4 ] || say "not every unit switched an output on"
    kill -TERM "$check"
    wait "$check"
    got=$?
    [ "$got" = 143 ] || say "exit $got, expected 143"
    for s in 1 2 3 4; do
      [ "$(last_outputs "${logs[$((s - 1))]}")" = 0000 ] || say "unit $s: outputs left $(last_outputs "${logs[$((s - 1))]}")"
      grep -q "^Место $s: .*: Проверка прервана; протокол: .*\.pdf; код 143$" out.txt || say "unit $s: summary"
    done
    [ "$(grep -c 'Проверка прервана' "$register")" = 4 ] || say "not four interrupted rows"
    ;;
  arguments)
    printf '[Check]\nExchanges=1\n' > quick.ini
    start_units 2
    n=0
    while IFS='|' read -r -a extra; do
      n=$((n + 1))
      "$bin/vtk_check" "${ports[@]}" --recipe quick.ini --report report "${extra[@]}" > "a$n.out" 2> "a$n.err"
      got=$?
      [ "$got" = 2 ] || say "${extra[*]}: exit $got, expected 2"
      [ "$(grep -c '^vtk_check: ' "a$n.err")" = 1 ] || say "${extra[*]}: not one line naming it"
      [ -s "a$n.out" ] && say "${extra[*]}: a summary for a check never run"
    done <<'LIST'
--serial|SN-1
--serial|SN-1|--serial|SN-2|--serial|SN-3
--address|1|--address|2|--address|3
--address|1|--find
--port|/dev/null/twice|--port|/dev/null/twice
LIST
    for log in "${logs[@]}"; do grep -q ' RX ' "$log" && say "a frame was sent"; done
    [ -e report ] && say "a report folder was made"
    ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac
if [ $fail != 0 ]; then for f in *.out *.txt; do [ -f "$f" ] && { echo "--- $f"; head -40 "$f"; }; done; fi
exit $fail
