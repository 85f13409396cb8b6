#!/bin/bash
# vtk_check refusing what it was given, against vtk_sim over a pseudo-terminal pair
# of its own. Every wrong argument, a recipe that cannot be used (with --find too)
# and --address given with --find: exit 2, never 1 (a bench reads 1 as a failed
# unit), one line "vtk_check: <reason>", no verdict and no record, and no frame on
# the line: after the last refusal a frame of the test's own goes out, and it must
# be the only one the simulator heard.
# A broadcast address, an option of one value given twice and a speed no port
# dialog offers are refused the same way.
# Usage: vtk_check_arguments.sh BIN_DIR
set -u
bin=$(cd "$1" && pwd)
# shellcheck source=scripts/lib/work_start.sh
source "$(dirname "$0")/../../../scripts/lib/work_start.sh"
work=$WORK_DIR
cd "$work" || exit 1
sim_pair_start "$work" "$bin/vtk_sim" || exit 1
printf '[Check]\nExchanges=100\n[Loopback]\nOut11=In1\n' > bad.ini
mkdir run

# The reason vtk_check must give | its arguments (@PORT: the simulator's line, @W: this folder).
rows=(
  "неизвестный аргумент: --bogus|--port @PORT --bogus"
  "--port: нужно значение|--port"
  "не указан порт (--port)|--serial SN-1"
  "--port: нет такого порта: COM0|--port COM0"
  "--address: допустимо 1..127, не 128|--port @PORT --address 128"
  "--address: допустимо 1..127, не 1x|--port @PORT --address 1x"
  "--address 0: широковещательный адрес, на него контроллер не отвечает|--port @PORT --address 0"
  "--port указан дважды|--port @PORT --port @PORT"
  "--serial указан дважды|--port @PORT --serial X --serial Y"
  "--address указан дважды|--port @PORT --address 1 --address 2"
  "--settings указан дважды|--port @PORT --settings 9600,n,8,2 --settings 19200,n,8,2"
  "--settings: скорости 12345 нет среди скоростей порта|--port @PORT --settings 12345,n,8,2"
  "--settings: непонятные параметры линии: 9600,x,8,2|--port @PORT --settings 9600,x,8,2"
  "порт @PORT не принимает параметры линии 9600,n,8,1.5|--port @PORT --settings 9600,n,8,1.5"
  "--reply-timeout: допустимо 10..10000 мс, не 5|--port @PORT --reply-timeout 5"
  "--address и --find вместе не используются|--port @PORT --address 5 --find"
  "--address и --find вместе не используются|--port @PORT --find --address 1"
  "рецепт @W/нет.ini|--port @PORT --recipe @W/нет.ini"
  "рецепт @W/bad.ini: строка 4|--port @PORT --recipe @W/bad.ini"
  "рецепт @W/bad.ini: строка 4|--port @PORT --find --recipe @W/bad.ini"
  "папка отчёта @W/bad.ini недоступна|--port @PORT --report @W/bad.ini"
)

fail=0
for row in "${rows[@]}"; do
  reason=${row%%|*}
  reason=${reason//@W/$work}
  reason=${reason//@PORT/$SIM_PAIR_APP}
  line=${row#*|}
  line=${line//@PORT/$SIM_PAIR_APP}
  read -ra args <<< "${line//@W/$work}"
  (cd run && "$bin/vtk_check" "${args[@]}" > ../out.txt 2> ../err.txt)
  got=$?
  problems=()
  [ "$got" = 2 ] || problems+=("exit $got, expected 2")
  said=$(grep '^vtk_check: ' err.txt)
  [ "$(grep -c '^vtk_check: ' err.txt)" = 1 ] || problems+=("not one line of reason")
  case $said in "vtk_check: $reason"*) ;; *) problems+=("reason not given") ;; esac
  grep -q 'Найден контроллер\|Адрес [0-9]* из' err.txt && problems+=("a search ran")
  [ -s out.txt ] && problems+=("verdicts printed")
  [ -z "$(ls -A run)" ] || problems+=("a record was written")
  if [ ${#problems[@]} -gt 0 ]; then
    fail=1
    echo "vtk_check ${args[*]}: ${problems[*]}"
    echo "--- stderr"; cat err.txt; echo "--- stdout"; cat out.txt
  fi
  rm -rf run/* run/.[!.]* 2>/dev/null
done

# A frame of the test's own, then the simulator's log: had any refusal sent a frame,
# the simulator would have heard it first.
marker="RX 01 03 00 C8 00 08 C5 F2"
printf '\x01\x03\x00\xc8\x00\x08\xc5\xf2' > "$SIM_PAIR_APP"
for ((i = 0; i < 1200; i++)); do
  grep -q " $marker\$" "$SIM_PAIR_LOG" && break
  sleep 0.05
done
heard=$(grep -E ' (RX|BAD) ' "$SIM_PAIR_LOG" | cut -d' ' -f2-)
if [ "$heard" != "$marker" ]; then
  fail=1
  echo "frames on the line besides the test's own:"
  cat "$SIM_PAIR_LOG"
fi
exit $fail
