#!/usr/bin/env bash
# "Журнал проверок" on 10,000 checks: once from a PostgreSQL of its own (started on
# a Unix socket in a temporary folder, as bench/../scripts/lib/pg_server.sh does for
# the tests, and stopped), once from the CSV file. Prints the time to open the view
# and to filter it (bench/register_view_open).
#
#   bench/measure_register_view.sh [rows]        (default 10000; Linux only)
#
# Uses register_view_open from $VTK_BUILD_DIR/bench (default build-release/bench).
# With VTK_REGISTER_SHOT=FILE.png the database's view, filtered to a week, is saved there.
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-10000}
build=${VTK_BUILD_DIR:-build-release}
work=$(mktemp -d)
source scripts/lib/pg_server.sh
cleanup() {
  pg_server_remove
  rm -rf "$work"
}
trap cleanup EXIT
pg_server_init
mkdir -p "$work/db" "$work/csv"
# The schema as the program makes it: one check through the register's own sink
# would need a controller, so the first row's insert is left to the view's reader,
# which makes the schema on opening; the rows then come from SQL.
printf '[Register]\nUri=%s\n' "$PG_SERVER_URI" > "$work/db/тп.ini"
QT_QPA_PLATFORM=offscreen "$build/bench/register_view_open" "$work/db" >/dev/null
steps='[{"step":"Связь","verdict":"Годен","note":"","values":[]},{"step":"Версии","verdict":"Годен","note":"","values":[]},
 {"step":"Выходы","verdict":"VERDICT","note":"","values":[]},{"step":"Входы","verdict":"Пропущено","note":"","values":[]},
 {"step":"Аналоговые выходы","verdict":"Пропущено","note":"","values":[]},{"step":"Память","verdict":"Годен","note":"","values":[]}]'
pg_server_sql "insert into checks (id, checked_at, station, operator, serial, program, program_version, port, settings,
  address, protocol_version, software_version, verdict, passed, stopped, steps)
  select gen_random_uuid(), timestamptz '2026-12-01 08:00' + i * interval '4 minutes', 'Линия ' || (i % 4 + 1), 'Петров',
    'SN-26-' || lpad((i / 2)::text, 5, '0'), 'vtk_check', '1.0', '/dev/ttyUSB' || (i % 4), '9600,n,8,2', 1, '1.02', '2.03',
    case when i % 13 = 0 then 'Не годен' else 'Годен' end, i % 13 <> 0, false,
    replace('$steps', 'VERDICT', case when i % 13 = 0 then 'Не годен' else 'Годен' end)::jsonb
  from generate_series(1, $rows) as i" >/dev/null
echo "== database, $(pg_server_sql 'select count(*) from checks') rows"
QT_QPA_PLATFORM=offscreen "$build/bench/register_view_open" "$work/db"
unset VTK_REGISTER_SHOT
# The same rows as the file register.
{
  printf '\xEF\xBB\xBF'
  pg_server_sql "copy (select 'Дата и время', 'Программа', 'Оператор', 'Заводской номер', 'Порт', 'Параметры', 'Адрес',
    'Версия протокола', 'Версия ПО', 'Итог', 'Связь', 'Версии', 'Выходы', 'Входы', 'Аналоговые выходы', 'Память', 'Замечания'
    union all select * from (select to_char(checked_at, 'YYYY-MM-DD HH24:MI:SS'), program || ' ' || program_version, operator,
    serial, port, settings, address::text, protocol_version, software_version, verdict, 'Годен', 'Годен', verdict,
    'Пропущено', 'Пропущено', 'Годен', '' from checks order by checked_at) as r) to stdout with (format csv, delimiter ';')"
} > "$work/csv/журнал проверок.csv"
echo "== file, $(($(wc -l < "$work/csv/журнал проверок.csv") - 1)) rows"
QT_QPA_PLATFORM=offscreen "$build/bench/register_view_open" "$work/csv"
