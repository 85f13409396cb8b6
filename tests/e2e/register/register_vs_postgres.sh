#!/bin/bash
# vtk_check writing the shared register into a real PostgreSQL that this script
# starts in a folder of its own (a Unix socket there, no TCP) and stops. One case per call:
#   four_stations   4 processes x 25 checks, each on a simulator of its own, into one
#                   database at once: 100 rows, none lost, none doubled
#   server_stopped  the server stops between checks: the checks go on, their rows wait
#                   in the outbox, and after it is back every row is there once
#   hostile_texts   serial numbers and operators with quotes, ";", "--", Cyrillic,
#                   300 characters: stored as they are
#   bad_register    a malformed address: exit 2 before any frame; an unknown host, a
#                   wrong password, a user who may not make the schema: one warning,
#                   the row waits, nothing lost; the password file works
#   from_ini        the register and the station from the тп.ini beside vtk_check; a
#                   malformed address there refused as the argument is
# Usage: register_vs_postgres.sh BIN_DIR CASE. Exit 77: PostgreSQL is not installed.
set -u
bin=$(cd "$1" && pwd)
case_name=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/lib/work_start.sh
source "$here/../../../scripts/lib/work_start.sh"
work=$WORK_DIR
work_on_exit pg_server_remove
# shellcheck source=scripts/lib/pg_server.sh
source "$here/../../../scripts/lib/pg_server.sh"
pg_server_bin >/dev/null || { echo "PostgreSQL is not installed"; exit 77; }
cd "$work" || exit 1
export HOME="$work/home"  # no ~/.pgpass of the machine's
mkdir -p "$HOME"
unset PGPASSWORD PGPASSFILE PGHOST PGUSER PGDATABASE PGSERVICE
printf '[Check]\nExchanges=1\n' > quick.ini
fail=0
say() { echo "$*"; fail=1; }
pg_server_init || exit 1
uri=$PG_SERVER_URI
outbox_rows() { find "$1/журнал проверок - к отправке" -name '*.json' 2>/dev/null | wc -l; }

# start_pair DIR: a simulator on a pair of its own; its end in $SIM_PAIR_APP.
start_pair() { mkdir -p "$1" && sim_pair_start "$1" "$bin/vtk_sim" || exit 1; }
# check OUT REPORT [ARGS...]: one check on the latest pair, its exit code in $got.
check() {
  local out=$1 report=$2
  shift 2
  "$bin/vtk_check" --port "$SIM_PAIR_APP" --recipe quick.ini --report "$report" "$@" > "$out.out" 2> "$out.err"
  got=$?
}

case $case_name in
  four_stations)
    for s in 1 2 3 4; do
      start_pair "pair$s"
      port[$s]=$SIM_PAIR_APP
    done
    for s in 1 2 3 4; do
      (
        for i in $(seq 1 25); do
          "$bin/vtk_check" --port "${port[$s]}" --recipe quick.ini --report "report$s" --station "Стенд $s" \
            --serial "SN-$s-$i" --register "$uri" > "s$s-$i.out" 2> "s$s-$i.err"
          echo "$?" > "s$s-$i.rc"
        done
      ) &
      loops+=($!)
    done
    wait "${loops[@]}"
    for s in 1 2 3 4; do
      for i in $(seq 1 25); do
        [ "$(cat "s$s-$i.rc")" = 0 ] || say "station $s check $i: exit $(cat "s$s-$i.rc"): $(grep -m1 'Не годен' "s$s-$i.err")"
        grep -q 'строка записана' "s$s-$i.out" || say "station $s check $i: row not said stored"
      done
      [ "$(outbox_rows "report$s")" = 0 ] || say "station $s: rows left in the outbox"
    done
    [ "$(pg_server_sql 'select count(*) from checks')" = 100 ] || say "rows: $(pg_server_sql 'select count(*) from checks')"
    [ "$(pg_server_sql 'select count(distinct serial) from checks')" = 100 ] || say "a serial is missing or doubled"
    [ "$(pg_server_sql "select count(*) from checks where serial = 'SN-' || substr(station, 7) || '-' || split_part(serial, '-', 3)")" = 100 ] ||
      say "a row carries another station's serial"
    [ "$(pg_server_sql 'select version from register_schema')" = 1 ] || say "schema version not 1"
    ;;
  server_stopped)
    start_pair pair1
    r=report
    check one "$r" --serial SN-1 --register "$uri"
    pg_server_stop
    check two "$r" --serial SN-2 --register "$uri"
    [ "$got" = 0 ] || say "server down: exit $got, expected 0 (the check's own)"
    grep -q '^Итог: ' two.out || say "server down: no verdict"
    grep -q '^Протокол: .*\.pdf$' two.out || say "server down: no PDF"
    grep -q 'строка ждёт отправки: база недоступна: ' two.out || say "server down: the waiting row not said"
    [ "$(grep -c 'предупреждение' two.err)" = 1 ] || say "server down: not one warning"
    # Kept aside: sent again later, as after a crash between the insert and the file's removal.
    cp "$r/журнал проверок - к отправке/"*.json resend.json
    check three "$r" --serial SN-3 --register "$uri"
    [ "$got" = 0 ] || say "server down: exit $got"
    grep -q '(ждут отправки: 2)' three.out || say "server down: not two rows waiting"
    [ "$(outbox_rows "$r")" = 2 ] || say "outbox: $(outbox_rows "$r") rows, expected 2"
    [ "$(grep -c ';SN-' "$r/журнал проверок.csv")" = 3 ] || say "local register: not three rows"
    pg_server_start || exit 1
    check four "$r" --serial SN-4 --register "$uri"
    grep -q 'строка записана' four.out || say "server back: row not stored"
    [ "$(outbox_rows "$r")" = 0 ] || say "server back: rows left in the outbox"
    [ "$(pg_server_sql "select string_agg(serial, ',' order by serial) from checks")" = "SN-1,SN-2,SN-3,SN-4" ] ||
      say "rows: $(pg_server_sql "select string_agg(serial, ',' order by serial) from checks")"
    # A row sent twice (a crash after the insert, before its file went) is stored once.
    cp resend.json "$r/журнал проверок - к отправке/"
    check five "$r" --serial SN-5 --register "$uri"
    [ "$(pg_server_sql "select count(*) from checks where serial = 'SN-2'")" = 1 ] || say "a resent row doubled"
    [ "$(outbox_rows "$r")" = 0 ] || say "the resent row was left in the outbox"
    ;;
  hostile_texts)
    start_pair pair1
    long=$(printf 'Щ%.0s' $(seq 1 300))
    texts=("O'Brien \"quoted\"" "SN; drop table checks; --" "-- comment" "Иванов Пётр Семёнович" "$long"
      "back\\slash \$1 ?" "=1+2")
    n=0
    for t in "${texts[@]}"; do
      n=$((n + 1))
      check "t$n" report --serial "$t" --operator "$t" --station "$t" --register "$uri"
      grep -q 'строка записана' "t$n.out" || say "text $n: row not stored"
      want=$(printf '%s' "$t" | od -v -An -tx1 | tr -d ' \n')
      got_serial=$(pg_server_sql "select encode(convert_to(serial, 'UTF8'), 'hex') from checks order by stored_at desc limit 1")
      got_operator=$(pg_server_sql "select encode(convert_to(operator, 'UTF8'), 'hex') from checks order by stored_at desc limit 1")
      got_station=$(pg_server_sql "select encode(convert_to(station, 'UTF8'), 'hex') from checks order by stored_at desc limit 1")
      [ "$got_serial" = "$want" ] || say "text $n: serial stored as $got_serial"
      [ "$got_operator" = "$want" ] || say "text $n: operator stored differently"
      [ "$got_station" = "$want" ] || say "text $n: station stored differently"
    done
    [ "$(pg_server_sql 'select count(*) from checks')" = "${#texts[@]}" ] || say "not one row per check"
    [ "$(pg_server_sql "select length(serial) from checks where serial like 'ЩЩЩ%'")" = 300 ] || say "300 letters not kept"
    ;;
  bad_register)
    start_pair pair1
    # Malformed: refused before the port is opened.
    for bad in "mysql://vtk@host/db" "postgresql://vtk@host:99999/db" "postgresql://vtk:secret@host/db" \
      "postgresql:///db?password=secret" "postgresql:///db?no_such_key=1" "postgresql:///db/extra" \
      "postgresql://[::1/db"; do
      check bad report --register "$bad"
      [ "$got" = 2 ] || say "$bad: exit $got, expected 2"
      [ "$(grep -vc '^QStandardPaths:' bad.err)" = 1 ] || say "$bad: not one line: $(cat bad.err)"
      grep -q '^vtk_check: --register: ' bad.err || say "$bad: not named"
      grep -q 'secret' bad.err bad.out && say "$bad: the password was shown"
    done
    grep -q ' RX ' "$SIM_PAIR_LOG" && say "a malformed address let a frame out"
    [ -e report ] && [ -n "$(ls -A report)" ] && say "a malformed address left a record"
    # A user with a password (from the password file), and one who may not create tables.
    pg_server_sql "create role clerk login password 'right-one'; create role reader login" >/dev/null
    hba="$PG_SERVER_DIR/data/pg_hba.conf"
    { echo "local all clerk scram-sha-256"; cat "$hba"; } > hba.new && cat hba.new > "$hba"
    pg_server_as_owner "$PG_SERVER_BIN/pg_ctl" -D "$PG_SERVER_DIR/data" reload >/dev/null
    sock=$PG_SERVER_SOCKET
    n=0
    while IFS='|' read -r what address password; do
      n=$((n + 1))
      PGPASSWORD=$password check "w$n" report --serial "SN-$n" --register "$address"
      [ "$got" = 0 ] || say "$what: exit $got, expected 0"
      [ "$(grep -c 'строка ждёт отправки' "w$n.out")" = 1 ] || say "$what: the waiting row not said"
      [ "$(grep -c 'vtk_check: предупреждение' "w$n.err")" = 1 ] || say "$what: not one warning"
      grep -q 'wrong-one' "w$n.out" "w$n.err" && say "$what: the password was shown"
    done <<LIST
unknown host|postgresql://vtk@no-such-host.invalid/vtk|
wrong password|postgresql:///vtk?host=$sock&user=clerk|wrong-one
no right to make the schema|postgresql:///vtk?host=$sock&user=reader|
LIST
    grep -q 'схема журнала не создана' "w3.out" || say "the refused schema not named"
    [ "$(outbox_rows report)" = 3 ] || say "outbox: $(outbox_rows report) rows, expected 3"
    [ "$(pg_server_sql "select to_regclass('checks') is null")" = t ] || say "a table was made by a user without the right"
    # The password from the password file: the clerk's rows go in, the waiting ones with them.
    printf '*:*:*:clerk:right-one\n' > "$HOME/.pgpass" && chmod 600 "$HOME/.pgpass"
    pg_server_sql "grant create on schema public to clerk" >/dev/null
    check ok report --serial SN-ok --register "postgresql:///vtk?host=$sock&user=clerk"
    grep -q 'строка записана' ok.out || say "password file: row not stored"
    [ "$(pg_server_sql 'select count(*) from checks')" = 4 ] || say "rows: $(pg_server_sql 'select count(*) from checks')"
    [ "$(outbox_rows report)" = 0 ] || say "rows left in the outbox"
    ;;
  from_ini)
    start_pair pair1
    # A copy run from a folder of its own reads the тп.ini beside itself.
    mkdir app && cp "$bin/vtk_check" app/
    printf '[Station]\nName=Линия 3\n[Register]\nUri=%s\n' "$uri" > app/тп.ini
    app/vtk_check --port "$SIM_PAIR_APP" --recipe quick.ini --report report --serial SN-ini > one.out 2> one.err
    got=$?
    [ "$got" = 0 ] || say "exit $got"
    grep -q 'строка записана' one.out || say "row not stored"
    [ "$(pg_server_sql "select station from checks where serial = 'SN-ini'")" = "Линия 3" ] || say "station not from тп.ini"
    pdftotext -raw report/протокол_SN-ini_*.pdf - | tr -s '\n ' '  ' | grep -q 'Станция Линия 3' || say "station not in the record"
    # The arguments win over the file.
    app/vtk_check --port "$SIM_PAIR_APP" --recipe quick.ini --report report --serial SN-arg --station "Стол 9" \
      > two.out 2> two.err
    [ "$(pg_server_sql "select station from checks where serial = 'SN-arg'")" = "Стол 9" ] || say "--station did not win"
    printf '[Register]\nUri=postgresql://vtk:secret@db/vtk\n' > app/тп.ini
    app/vtk_check --port "$SIM_PAIR_APP" --recipe quick.ini --report report > bad.out 2> bad.err
    got=$?
    [ "$got" = 2 ] || say "malformed address in тп.ini: exit $got, expected 2"
    grep -q '^vtk_check: тп.ini, \[Register\] Uri: пароль в адресе не принимается' bad.err || say "not named"
    grep -q secret bad.out bad.err && say "the password was shown"
    ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac
if [ $fail != 0 ]; then
  for f in *.out *.err; do [ -f "$f" ] && { echo "--- $f"; head -c 2000 "$f"; }; done 2>/dev/null | head -200
fi
exit $fail
