#!/bin/bash
# vtk_check against vtk_sim over a pseudo-terminal pair of its own, one case per
# call: the simulator's options, vtk_check's extra arguments, the exit code
# expected, and texts the PDF (read with pdftotext) and the output must hold.
# Usage: vtk_check_vs_sim.sh BIN_DIR CASE
set -u
bin=$(cd "$1" && pwd)
case_name=$2
# shellcheck source=scripts/lib/work_start.sh
source "$(dirname "$0")/../../../scripts/lib/work_start.sh"
work=$WORK_DIR

sim_args=() check_args=() serial=(--serial SN-77) want_exit=0 want=()
recipe_rig=$'[Loopback]\nOut1=In1\nOut2=In2\nOut3=In3\n'
case $case_name in
  good) want=("Связь" "Годен" "SN-77") ;;
  rig) sim_args=(--loopback 1:1,2:2,3:3); check_args=(--recipe rig.ini); want=("Входы" "Годен") ;;
  stuck_output) sim_args=(--stuck-output 4); want_exit=1; want=("Не годен" "выход 4 не включается") ;;
  dead_input) sim_args=(--loopback 1:1,2:2,3:3 --dead-input 2); check_args=(--recipe rig.ini); want_exit=1
    want=("Не годен" "вход 2 не включается") ;;
  eeprom) sim_args=(--eeprom-ignores-writes); want_exit=1; want=("Память" "запись не подтверждена") ;;
  versions) sim_args=(--version-software 3.11); check_args=(--recipe expect.ini); want_exit=1
    want=("3.11 вместо 3.12") ;;
  lossy) sim_args=(--drop 10); want_exit=1; want=("Доля ошибок" "Не годен") ;;
  find) sim_args=(--address 17); check_args=(--find); want=("Адрес устройства" "17") ;;
  not_found) sim_args=(--silence); check_args=(--find); want_exit=2 ;;
  bad_recipe) check_args=(--recipe bad.ini); want_exit=2 ;;
  # Texts that Qt would take for its own options are the check's.
  qt_like_texts) serial=(--serial -style) check_args=(--operator -platform); want=("-platform" "-style" "Годен") ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac
printf '%s' "$recipe_rig" > "$work/rig.ini"
printf '[Expect]\nSoftwareVersion=3.12\n' > "$work/expect.ini"
printf '[Check]\nExchanges=100\n[Loopback]\nOut11=In1\n' > "$work/bad.ini"

sim_pair_start "$work" "$bin/vtk_sim" "${sim_args[@]}" || exit 1
# The controller and the wire out of the machine's load (real-time priority where
# allowed), so that a reply is never late for a reason of the test's own: the
# link step counts every late reply against the controller.
sim_pair_raise || true

cd "$work"
# The pseudo-terminals' own delivery of a byte may take tens of milliseconds on a
# loaded machine: replies get time enough for that, so that the verdict is the
# controller's. A search that expects nobody keeps the default, 40 ms an address.
[ "$case_name" = not_found ] || check_args+=(--reply-timeout 300)
"$bin/vtk_check" --port "$SIM_PAIR_APP" "${serial[@]}" --report "$work/report" "${check_args[@]}" > out.txt 2> err.txt
got=$?
fail=0
if [ "$got" != "$want_exit" ]; then echo "exit $got, expected $want_exit"; fail=1; fi
if [ "$want_exit" = 2 ]; then
  [ "$(wc -l < err.txt)" -ge 1 ] || { echo "no reason given"; fail=1; }
  if [ "$case_name" = bad_recipe ] && grep -q ' RX ' "$SIM_PAIR_LOG"; then echo "a frame was sent"; fail=1; fi
  grep -q "строка 4" err.txt || [ "$case_name" != bad_recipe ] || { echo "line not named"; fail=1; }
else
  pdf=$(ls report/*.pdf 2>/dev/null | head -1)
  [ -n "$pdf" ] || { echo "no PDF"; fail=1; }
  # Content order, lines joined: a wrapped cell reads as one text.
  pdftotext -raw "$pdf" - 2>/dev/null | tr -s '\n ' '  ' > text.txt
  for w in "${want[@]}"; do
    grep -qF -- "$w" text.txt || { echo "PDF lacks: $w"; fail=1; }
  done
  head -c 3 "report/журнал проверок.csv" | od -An -tx1 | grep -q "ef bb bf" || { echo "register without BOM"; fail=1; }
  [ "$(wc -l < "report/журнал проверок.csv")" = 2 ] || { echo "register: not header + one row"; fail=1; }
fi
if [ $fail != 0 ]; then echo "--- stdout"; cat out.txt; echo "--- stderr"; cat err.txt; echo "--- pdf"; cat text.txt 2>/dev/null; fi
exit $fail
