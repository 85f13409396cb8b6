# shellcheck shell=bash
# Sourced by the tests of the shared register: a PostgreSQL server of the test's
# own, in a folder it gives, listening only on a Unix socket in that folder, and
# stopped by the test. As root the server runs as an unprivileged user (PostgreSQL
# refuses root): "nobody".
#
#   source scripts/lib/pg_server.sh
#   pg_server_init              # initdb into a folder of its own, superuser "vtk", database "vtk"
#   pg_server_start             # starts it, returns when it takes connections
#   pg_server_stop              # fast shutdown, waits for it
#   pg_server_remove            # stops it and removes its folder
#   pg_server_sql "SQL"         # runs SQL as the superuser, prints unaligned rows
#
# Sets PG_SERVER_DIR (its folder, under /tmp: the unprivileged user must reach it,
# which a caller's TMPDIR under a home folder would not let it), PG_SERVER_SOCKET (the
# socket's folder) and PG_SERVER_URI (the database as the superuser, over the socket). Fails loudly, with the server's log, when it does not come up.

PG_SERVER_DIR=""
PG_SERVER_BIN=""

pg_server_bin() {
  local d
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    [ -x "$d/postgres" ] && [ -x "$d/initdb" ] && { echo "$d"; return 0; }
  done
  command -v postgres >/dev/null && { dirname "$(command -v postgres)"; return 0; }
  return 1
}

# Runs a command as the server's owner.
pg_server_as_owner() {
  # From /, which it may enter: the caller's folder may be closed to it.
  if [ "$(id -u)" = 0 ]; then (cd / && runuser -u nobody -- "$@"); else "$@"; fi
}

pg_server_init() {
  PG_SERVER_BIN=$(pg_server_bin) || { echo "pg_server: PostgreSQL's programs are not installed" >&2; return 1; }
  PG_SERVER_DIR=$(mktemp -d /tmp/vtk-pg.XXXXXX) || return 1
  PG_SERVER_SOCKET="$PG_SERVER_DIR/socket"
  mkdir -p "$PG_SERVER_DIR/data" "$PG_SERVER_SOCKET" "$PG_SERVER_DIR/log"
  if [ "$(id -u)" = 0 ]; then
    chown nobody "$PG_SERVER_DIR/data" "$PG_SERVER_SOCKET" "$PG_SERVER_DIR/log"
    chmod 755 "$PG_SERVER_DIR"
  fi
  pg_server_as_owner "$PG_SERVER_BIN/initdb" -D "$PG_SERVER_DIR/data" -U vtk -A trust -E UTF8 --locale=C.UTF-8 \
    >"$PG_SERVER_DIR/initdb.log" 2>&1 || { cat "$PG_SERVER_DIR/initdb.log" >&2; return 1; }
  PG_SERVER_URI="postgresql:///vtk?host=$PG_SERVER_SOCKET&user=vtk"
  pg_server_start || return 1
  "$PG_SERVER_BIN/psql" -h "$PG_SERVER_SOCKET" -U vtk -d postgres -qAt -c "create database vtk" >/dev/null
}

pg_server_start() {
  # No TCP at all: the socket is the test's own, and no port can clash.
  pg_server_as_owner "$PG_SERVER_BIN/pg_ctl" -D "$PG_SERVER_DIR/data" -l "$PG_SERVER_DIR/log/server.log" -w -t 120 \
    -o "-c listen_addresses='' -k $PG_SERVER_SOCKET -c fsync=off" start >/dev/null ||
    { cat "$PG_SERVER_DIR/log/server.log" >&2; echo "pg_server: the server did not start" >&2; return 1; }
}

pg_server_stop() {
  [ -n "$PG_SERVER_DIR" ] && [ -f "$PG_SERVER_DIR/data/postmaster.pid" ] || return 0
  pg_server_as_owner "$PG_SERVER_BIN/pg_ctl" -D "$PG_SERVER_DIR/data" -m fast -w -t 120 stop >/dev/null 2>&1
}

pg_server_remove() {
  pg_server_stop
  [ -n "$PG_SERVER_DIR" ] && rm -rf "$PG_SERVER_DIR"
  PG_SERVER_DIR=""
}

pg_server_sql() {
  "$PG_SERVER_BIN/psql" -h "$PG_SERVER_SOCKET" -U vtk -d vtk -qAt -v ON_ERROR_STOP=1 -c "$1"
}
