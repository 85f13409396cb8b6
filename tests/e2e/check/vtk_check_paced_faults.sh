#!/bin/bash
# vtk_check against a line that misbehaves around its replies (vtk_sim --pace
# --four-wire: every byte takes its time, and a late or stray frame reaches the
# check whole, as on a four-wire bus), one case per call:
#   late_106|late_116|late_125  every tenth reply that many ms after its request
#                     (timeout 100 ms): "Связь" counts exactly those as late (9 of 99),
#                     and no other step names a wrong function or a wrong output
#   always_late       every reply 200 ms after its request, timeout 150 ms: every
#                     poll counted as no answer or late, no step "Годен" on another
#                     request's reply
#   echo_30           an echoing adapter and a controller that answers 30 ms late: "Годен"
#   second_unit       a second unit at the same address answers every request again:
#                     "Связь" counts every double answer told before its verdict
#   trailing_byte     a byte stuck to every reply: the same verdicts in five runs
#   corrupt_outputs   one reply with a bad checksum in "Выходы": retried, the step
#                     passes, its record names the retry
#   good_stressed     a good unit with stress-ng --cpu 4 beside the check: "Годен"
#                     (run by hand: not in the suite, whose neighbours it would slow)
# Usage: vtk_check_paced_faults.sh BIN_DIR CASE
set -u
bin=$(cd "$1" && pwd)
case_name=$2
# shellcheck source=scripts/lib/work_start.sh
source "$(dirname "$0")/../../../scripts/lib/work_start.sh"
work=$WORK_DIR
work_on_exit '[ -z "$hogs" ] || { kill "$hogs" 2>/dev/null && wait "$hogs" 2>/dev/null; } || true'
hogs=""
cd "$work" || exit 1
fail=0
say() { echo "$*"; fail=1; }

exchanges=100 sim_args=(--turnaround 5) check_args=() runs=1
case $case_name in
  # 99 polls: the late replies are the 10th, 20th ... 90th, each told before the link
  # step's verdict (a late reply to its last poll would come after it).
  late_106|late_116|late_125) sim_args+=(--late-every 10 --late-ms "${case_name#late_}"); exchanges=99 ;;
  always_late) sim_args=(--turnaround 200); check_args=(--reply-timeout 150); exchanges=20 ;;
  echo_30) sim_args=(--echo --turnaround 30) ;;
  second_unit) sim_args+=(--second-unit 2) ;;
  trailing_byte) sim_args+=(--trailing-byte); exchanges=20 runs=5 ;;
  # Replies 1-20 the link step's, 21 the versions', 22 on "Выходы": 25 is the read of output 2.
  corrupt_outputs) sim_args+=(--corrupt 25); exchanges=20 ;;
  good_stressed)
    command -v stress-ng > /dev/null || { echo "stress-ng is not installed"; exit 77; }
    stress-ng --cpu 4 --timeout 600s > /dev/null 2>&1 &
    hogs=$!
    ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac
printf '[Check]\nExchanges=%s\n' "$exchanges" > recipe.ini

# The value of a measure in a step's line: "Нет ответа" in "Связь: ... (Обменов: 100; Нет ответа: 3; ...)".
measure() { grep "^$1: " err.txt | grep -o "$2: [0-9]*" | head -1 | sed 's/.*: //'; }

verdicts_seen=""
for ((run = 1; run <= runs; run++)); do
  sim_pair_start "$work" "$bin/vtk_sim" --settings 9600,n,8,2 --pace --four-wire "${sim_args[@]}" || exit 1
  for p in "$SIM_PAIR_SOCAT_PID" "$SIM_PAIR_SIM_PID"; do chrt -f -p 10 "$p" >/dev/null 2>&1 || true; done
  rm -rf report
  "$bin/vtk_check" --port "$SIM_PAIR_APP" --recipe recipe.ini --report report "${check_args[@]}" > out.txt 2> err.txt
  got=$?
  sim_pair_stop
  grep -q COLLISION "$SIM_PAIR_LOG" && say "run $run: a request was sent into a reply"
  verdicts=$(grep -E '^(Связь|Версии|Выходы|Входы|Аналоговые выходы|Память|Итог):' out.txt)
  [ -n "$verdicts" ] || say "run $run: no verdicts"
  if [ "$run" = 1 ]; then
    verdicts_seen=$verdicts
  elif [ "$verdicts" != "$verdicts_seen" ]; then
    say "run $run: verdicts differ from run 1"
    diff <(echo "$verdicts_seen") <(echo "$verdicts")
  fi
  # Only "Связь" may speak of the link's faults; no other step names a unit's fault
  # it took from another request's reply.
  # The retries and "нет связи при проверке ..." name the link's faults: left out.
  others=$(grep -E '^(Версии|Выходы|Входы|Память): ' err.txt |
    sed -E 's/Сбои связи, запрос повторён: .*\)( - |$)/\1/; s/нет связи при проверке [^;]*//g')
  if grep -qE 'ответ с функцией|ответ с адреса|ответ не того вида|не включается|включён без команды' <<< "$others"; then
    say "run $run: a step names a fault from a reply that was not its own"
  fi
  case $case_name in
    late_*)
      [ "$got" = 1 ] || say "exit $got, expected 1 (the late replies fail the link step)"
      [ "$(measure Связь 'Ответ после тайм-аута')" = 9 ] || say "the link step did not count 9 late replies"
      [ "$(measure Связь 'Нет ответа')" = 0 ] || say "a late reply was counted as none"
      [ "$(measure Связь 'Ошибка КС')" = 0 ] || say "a late reply was taken for a garbled one"
      for step in Версии Выходы Память; do
        grep -q "^$step: Годен" out.txt || say "$step did not pass"
      done
      ;;
    always_late)
      [ "$got" = 1 ] || say "exit $got, expected 1"
      none=$(measure Связь 'Нет ответа') late=$(measure Связь 'Ответ после тайм-аута')
      [ $((${none:-0} + ${late:-0})) = "$exchanges" ] || say "not every poll counted as no answer or late: $none + $late"
      for step in Версии Выходы Память; do
        grep -q "^$step: Годен" out.txt && say "$step passed on replies to other requests"
      done
      ;;
    echo_30|corrupt_outputs|good_stressed)
      [ "$got" = 0 ] || say "exit $got, expected 0"
      grep -q '^Итог: Годен\|^Итог: Проверка неполная' out.txt || say "the unit did not pass"
      ;;
    second_unit)
      second=$(measure Связь 'Второй ответ на запрос') foreign=$(measure Связь 'Кадр не на свой запрос')
      # The second answer to the last poll comes after the step's verdict.
      [ $((${second:-0} + ${foreign:-0})) = $((exchanges - 1)) ] || say "double answers counted: $second + $foreign"
      grep -q '^Связь: Не годен' out.txt || say "the link step passed with a second unit on the address"
      ;;
  esac
  if [ "$case_name" = corrupt_outputs ]; then
    grep -q '^Выходы: Годен' out.txt || say "Выходы did not pass"
    grep -q '^Выходы: Годен.*Сбои связи, запрос повторён: проверка выхода 2: ошибка КС' err.txt ||
      say "the record does not name the retry"
  fi
  if [ $fail != 0 ]; then
    echo "--- run $run stdout"; cat out.txt; echo "--- stderr"; cat err.txt; echo "--- wire"; tail -30 "$SIM_PAIR_LOG"
    break
  fi
done
[ "${VERBOSE:-0}" = 1 ] && cat out.txt err.txt
exit $fail
