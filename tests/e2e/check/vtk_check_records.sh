#!/bin/bash
# What vtk_check leaves in the report folder when things around it go wrong, one
# case per call, against vtk_sim over pseudo-terminal pairs of its own:
#   two_benches       two checks ending into one folder at once: two PDFs, two rows
#   linked_register   the register is a symbolic link to a shared one: it stays a link
#   read_only_report  the folder takes no file: exit 3 with the reason, nothing half-written
#   full_disk         the PDF does not fit (a file-size limit): exit 3 with the reason
#   long_serial       a serial number too long for a file name: cut in the name, whole inside
#   folder_recipe     --recipe names a folder: exit 2, one line, no frame sent
# Usage: vtk_check_records.sh BIN_DIR CASE. Exit 77: the case cannot be set up here.
set -u
bin=$(cd "$1" && pwd)
case_name=$2
# shellcheck source=scripts/lib/work_start.sh
source "$(dirname "$0")/../../../scripts/lib/work_start.sh"
work=$WORK_DIR
cd "$work" || exit 1
report="$work/report"
register="$report/журнал проверок.csv"
mkdir -p "$report" pair1 pair2
printf '[Check]\nExchanges=5\n' > quick.ini
fail=0
say() { echo "$*"; fail=1; }

# start_pair DIR: a simulator on a pair of its own, out of the machine's load.
start_pair() {
  sim_pair_start "$1" "$bin/vtk_sim" || exit 1
  sim_pair_raise || true
}
# check OUT_PREFIX [ARGS...]: vtk_check on the latest pair; its exit code in $got.
check() {
  local out=$1
  shift
  "$bin/vtk_check" --port "$SIM_PAIR_APP" --recipe quick.ini --report "$report" "$@" > "$out.out" 2> "$out.err"
  got=$?
}
rows() { grep -c '' "$register" 2>/dev/null || echo 0; }
show() { for f in *.out *.err; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done; }

case $case_name in
  two_benches)
    start_pair pair1
    app1=$SIM_PAIR_APP
    start_pair pair2
    app2=$SIM_PAIR_APP
    # Both end within the same moment: the register's appends meet.
    SIM_PAIR_APP=$app1 check one --serial SN-1 &
    first=$!
    SIM_PAIR_APP=$app2 check two --serial SN-2
    wait "$first"
    [ "$(ls "$report"/*.pdf | wc -l)" = 2 ] || say "not two PDFs"
    [ "$(rows)" = 3 ] || say "register: not header + two rows"
    grep -q ';SN-1;' "$register" && grep -q ';SN-2;' "$register" || say "a check's row is missing"
    [ "$(grep -c 'Дата и время' "$register")" = 1 ] || say "header not once"
    ;;
  linked_register)
    mkdir shared
    ln -s "$work/shared/общий журнал.csv" "$register"
    start_pair pair1
    check one --serial SN-1
    [ "$got" = 0 ] || say "exit $got"
    [ -L "$register" ] || say "the link was replaced"
    [ "$(grep -c '' "shared/общий журнал.csv")" = 2 ] || say "shared register: not header + one row"
    ;;
  read_only_report)
    start_pair pair1
    if [ "$(id -u)" = 0 ]; then
      # Permission bits do not stop root: a read-only file system does, mounted
      # over the folder in a mount namespace of vtk_check's own.
      unshare -m true 2>/dev/null || { echo "no mount namespace here"; exit 77; }
      unshare -m bash -c 'mount -t tmpfs -o ro,size=1m tmpfs "$1" && shift && exec "$@"' _ "$report" \
        "$bin/vtk_check" --port "$SIM_PAIR_APP" --recipe quick.ini --report "$report" > one.out 2> one.err
      got=$?
      want_reason="диск только для чтения"
    else
      chmod 555 "$report"
      check one
      want_reason="нет доступа"
    fi
    [ "$got" = 3 ] || say "exit $got, expected 3"
    grep -q "Протокол: не записан: $want_reason" one.out || say "PDF: no reason"
    grep -q "Журнал проверок: строка не записана: $want_reason" one.out || say "register: no reason"
    grep -q '^Итог: ' one.out || say "no verdict"
    [ -z "$(ls -A "$report")" ] || say "something was left in the folder"
    ;;
  full_disk)
    start_pair pair1
    # A file-size limit of 4 KiB: the row fits, the PDF does not (EFBIG, as ENOSPC
    # would come from a full disk). SIGXFSZ ignored, as the limit's own signal
    # would end the program before it could say so.
    (trap '' XFSZ; ulimit -f 4; exec "$bin/vtk_check" --port "$SIM_PAIR_APP" --recipe quick.ini --report "$report" \
      > one.out 2> one.err)
    got=$?
    [ "$got" = 3 ] || say "exit $got, expected 3"
    grep -q "Протокол: не записан: файл больше допустимого размера" one.out || say "PDF: no reason"
    [ -z "$(ls "$report" | grep -v '^журнал')" ] || say "a PDF or a temporary file was left"
    [ "$(rows)" = 2 ] || say "register: not header + one row"
    ;;
  long_serial)
    serial=$(printf 'Заводской-номер-%.0s' $(seq 1 30))  # 30 x 16 letters: 900 bytes
    start_pair pair1
    check one --serial "$serial"
    [ "$got" = 0 ] || say "exit $got"
    pdf=$(ls "$report"/*.pdf 2>/dev/null | head -1)
    [ -n "$pdf" ] || say "no PDF"
    name=$(basename "$pdf")
    [ "$(printf '%s' "$name" | wc -c)" -le 120 ] || say "file name of $(printf '%s' "$name" | wc -c) bytes"
    case $name in протокол_Заводской-номер-*…_*.pdf) ;; *) say "name not cut as expected: $name" ;; esac
    grep -qF ";$serial;" "$register" || say "register lacks the whole serial number"
    pdftotext "$pdf" - | tr -d '\n' | grep -qF "Заводской-номер-Заводской-номер-Заводской" || say "PDF lacks the serial"
    ;;
  folder_recipe)
    start_pair pair1
    mkdir recipe-folder
    "$bin/vtk_check" --port "$SIM_PAIR_APP" --recipe recipe-folder --report "$report" > one.out 2> one.err
    got=$?
    [ "$got" = 2 ] || say "exit $got, expected 2"
    # Qt's own start-up notes (XDG_RUNTIME_DIR unset) are not vtk_check's.
    [ "$(grep -vc '^QStandardPaths:' one.err)" = 1 ] || say "not one line"
    grep -q 'рецепт recipe-folder: это папка, а не файл' one.err || say "reason not given"
    grep -q ' RX ' "$SIM_PAIR_LOG" && say "a frame was sent"
    ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac
if [ $fail != 0 ]; then show; echo "--- report"; ls -la "$report"; cat "$register" 2>/dev/null; fi
exit $fail
