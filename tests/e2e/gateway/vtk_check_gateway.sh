#!/bin/bash
# vtk_check through a gateway on loopback: the controller served by pymodbus
# itself (pymodbus_controller.py, RTU framer or socket framer over TCP, with the
# user functions 100 and 101), or tests/e2e/gateway/gateway.py (pymodbus makes and
# judges the line's checksums in Modbus TCP) in front of vtk_sim on a
# pseudo-terminal pair of its own, whose faults the case chooses. One case per call.
# Usage: vtk_check_gateway.sh BIN_DIR CASE
set -u
bin=$(cd "$1" && pwd)
case_name=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/lib/work_start.sh
source "$here/../../../scripts/lib/work_start.sh"
work=$WORK_DIR
/usr/bin/python3 -c 'import pymodbus' 2>/dev/null || { echo "python3-pymodbus is not installed"; exit 77; }
cd "$work" || exit 1
# Qt's word on a missing runtime folder is no line of vtk_check's.
mkdir -m 700 "$work/runtime" && export XDG_RUNTIME_DIR="$work/runtime"

# gateway_start MODE [OPTIONS...]: sets gw_port and gw_pid.
gateway_start() {
  local mode=$1 i
  shift
  rm -f gw.log
  /usr/bin/python3 "$here/gateway.py" --device "$SIM_PAIR_APP" --mode "$mode" "$@" >gw.log 2>&1 </dev/null &
  gw_pid=$!
  sim_pair_track "$gw_pid"
  for ((i = 0; i < 1200; i++)); do
    grep -q '^listening' gw.log 2>/dev/null && break
    kill -0 "$gw_pid" 2>/dev/null || break
    sleep 0.05
  done
  gw_port=$(awk '/^listening/{print $2}' gw.log)
  [ -n "$gw_port" ] || { cat gw.log; echo "the gateway did not start"; exit 1; }
}

# A port nobody listens on: one the system just gave and took back.
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

fail=0
expect() {  # expect EXIT TEXT...: vtk_check's exit and texts its standard error holds
  local want=$1
  shift
  [ "$got" = "$want" ] || { echo "exit $got, expected $want"; fail=1; }
  local w
  for w in "$@"; do grep -qF -- "$w" err.txt || { echo "stderr lacks: $w"; fail=1; }; done
}
# A failure of the gateway's is never the unit's: no verdict, no record.
not_blamed() {
  if grep -qF "Не годен" err.txt; then echo "the unit was blamed"; fail=1; fi
  if [ -e report/журнал\ проверок.csv ]; then echo "a record was written"; fail=1; fi
}
check() { "$bin/vtk_check" --serial SN-77 --report "$work/report" "$@" >out.txt 2>err.txt; got=$?; }

sim_args=()
case $case_name in find_*) sim_args=(--address 17) ;; esac
case $case_name in
  sim_* | malformed | pymodbus_*) ;;  # no simulator on a pair: its own gateway, pymodbus, or none reached
  *) sim_pair_start "$work" "$bin/vtk_sim" "${sim_args[@]}" || exit 1 ;;
esac

case $case_name in
  check_rtu | check_mbap)
    mode=${case_name#check_}
    gateway_start "$mode"
    check --port "127.0.0.1:$gw_port"
    words=("кадры RTU")
    [ "$mode" = mbap ] && words=("Modbus TCP")
    expect 0 "шлюз 127.0.0.1:$gw_port: ${words[0]}" "Память: Годен"
    grep -qF "шлюз, ${words[0]}" "report/журнал проверок.csv" || { echo "register does not name the gateway"; fail=1; }
    ;;
  find_rtu | find_mbap)
    mode=${case_name#find_}
    gateway_start "$mode"
    # The framing forced by its spelling for one, found for the other.
    port="127.0.0.1:$gw_port"
    [ "$mode" = mbap ] && port="mbap:$port"
    check --port "$port" --find
    expect 0 "только адреса" "Найден контроллер: адрес 17"
    if grep -q "19200" err.txt; then echo "searched speeds through a gateway"; fail=1; fi
    ;;
  split_rtu | split_mbap)
    gateway_start "${case_name#split_}" --fault split
    check --port "127.0.0.1:$gw_port"
    expect 0 "Связь: Годен" "Память: Годен"
    ;;
  stale_mbap)
    # Every reply comes behind the previous one, with its transaction number, in one segment.
    gateway_start mbap --fault stale
    check --port "127.0.0.1:$gw_port"
    expect 0 "Связь: Годен" "Память: Годен" "отброшен ответ с номером транзакции"
    ;;
  pymodbus_check_rtu | pymodbus_check_socket | pymodbus_find_rtu | pymodbus_find_socket)
    /usr/bin/python3 -c 'import pymodbus.server' 2>/dev/null || { echo "pymodbus' server needs python3-serial-asyncio"; exit 77; }
    framer=${case_name##*_}
    unit=1
    case $case_name in *find*) unit=17 ;; esac
    /usr/bin/python3 "$here/pymodbus_controller.py" --framer "$framer" --unit "$unit" >gw.log 2>&1 </dev/null &
    sim_pair_track $!
    for ((i = 0; i < 1200; i++)); do grep -q '^listening' gw.log 2>/dev/null && break; sleep 0.05; done
    gw_port=$(awk '/^listening/{print $2}' gw.log)
    [ -n "$gw_port" ] || { cat gw.log; echo "pymodbus did not start"; exit 1; }
    # Listening only once the server is up: the port is told just before.
    for ((i = 0; i < 1200; i++)); do (exec 3<>/dev/tcp/127.0.0.1/"$gw_port") 2>/dev/null && break; sleep 0.05; done
    words="кадры RTU"
    [ "$framer" = socket ] && words="Modbus TCP"
    if [ "$unit" = 17 ]; then
      check --port "127.0.0.1:$gw_port" --find
      expect 0 "шлюз 127.0.0.1:$gw_port: $words" "Найден контроллер: адрес 17" "Память: Годен"
    else
      check --port "127.0.0.1:$gw_port"
      expect 0 "шлюз 127.0.0.1:$gw_port: $words" "Выходы: Годен" "Память: Годен"
    fi
    ;;
  malformed)
    # Refused with one line of reason (then the usage, as every wrong argument) before anything is opened.
    for port in "10.0.0.5:" ":502" "10.0.0.5:0" "10.0.0.5:65536" "10.0.0.5:50 2" "fe80::1:502" "[fe80::1]502" "mbap:"; do
      check --port "$port"
      expect 2 "адрес шлюза"
      [ "$(grep -c '^vtk_check: ' err.txt)" = 1 ] || { echo "$port: not one line of reason"; fail=1; }
      not_blamed
    done
    ;;
  nothing_listening)
    check --port "127.0.0.1:$(free_port)"
    expect 2 "отказал в соединении"
    [ "$(wc -l <err.txt)" = 1 ] || { echo "not one line"; fail=1; }
    not_blamed
    ;;
  silent)
    gateway_start rtu --fault silent
    check --port "127.0.0.1:$gw_port"
    expect 2 "не отвечает ни кадрами RTU, ни Modbus TCP"
    not_blamed
    ;;
  silent_rtu_forced | silent_mbap_forced)
    # The framing forced: the gateway still takes the connection and answers nothing.
    mode=${case_name#silent_}
    mode=${mode%_forced}
    gateway_start "$mode" --fault silent
    check --port "$mode:127.0.0.1:$gw_port"
    expect 2 "ничего не отвечает: проверьте шлюз, его линию RS-485 и контроллер"
    not_blamed
    ;;
  second_master)
    gateway_start mbap --one-master
    exec {holder}<>/dev/tcp/127.0.0.1/"$gw_port"
    check --port "127.0.0.1:$gw_port"
    exec {holder}>&-
    expect 2 "занят"
    not_blamed
    ;;
  killed)
    gateway_start mbap
    "$bin/vtk_check" --serial SN-77 --report "$work/report" --port "127.0.0.1:$gw_port" >out.txt 2>err.txt &
    check_pid=$!
    sim_pair_track "$check_pid"
    # Killed once the outputs are being switched: they may be left on.
    for ((i = 0; i < 1200; i++)); do grep -q "^Версии" err.txt && break; sleep 0.05; done
    kill -9 "$gw_pid"
    wait "$check_pid"
    got=$?
    expect 2 "связь со шлюзом 127.0.0.1:$gw_port потеряна" "последней командой включ" "остаться включ"
    not_blamed
    ;;
  sim_rtu | sim_mbap)
    # vtk_sim --tcp: the simulator behind a gateway of its own, then a second master.
    sim_opts=(--tcp 0)
    [ "$case_name" = sim_mbap ] && sim_opts+=(--mbap)
    "$bin/vtk_sim" "${sim_opts[@]}" >sim.log 2>&1 </dev/null &
    sim_pair_track $!
    for ((i = 0; i < 1200; i++)); do grep -q ' INFO ready' sim.log && break; sleep 0.05; done
    gw_port=$(sed -n 's/.* INFO tcp 127.0.0.1:\([0-9]*\).*/\1/p' sim.log)
    [ -n "$gw_port" ] || { cat sim.log; echo "vtk_sim did not listen"; exit 1; }
    check --port "127.0.0.1:$gw_port"
    expect 0 "Память: Годен"
    exec {holder}<>/dev/tcp/127.0.0.1/"$gw_port"
    check --port "127.0.0.1:$gw_port"
    exec {holder}>&-
    expect 2 "занят"
    ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac
if [ $fail != 0 ]; then echo "--- stderr"; cat err.txt; echo "--- gateway"; cat gw.log 2>/dev/null; fi
exit $fail
