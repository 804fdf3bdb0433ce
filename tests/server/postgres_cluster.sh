#!/usr/bin/env bash
# A PostgreSQL cluster of the test run's own, from Debian's server: made in DIR by the postgres
# user (the server refuses to run as root), listening only on a Unix socket in DIR, so runs of
# different worktrees never meet. Prints the URI of its `postgres` database.
#   postgres_cluster.sh start DIR | stop DIR | kill DIR | restart DIR | uri DIR
set -euo pipefail
action="$1" dir="$2"
port=5432
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/pg_ctl" ] || { echo "FAILED: no PostgreSQL server (scripts/setup.sh installs it)"; exit 1; }
as_postgres() { runuser -u postgres -- "$@"; }
pg_ctl_() { as_postgres "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" "$@"; }
options="-k $dir -p $port -c listen_addresses='' -c fsync=off -c max_connections=40"

case "$action" in
start)
    if [ -f "$dir/data/postmaster.pid" ]; then pg_ctl_ -m immediate -w stop >/dev/null 2>&1 || true; fi
    rm -rf "$dir"
    mkdir -p "$dir"
    chown postgres: "$dir"
    as_postgres "$bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log"; echo "FAILED: initdb"; exit 1; }
    pg_ctl_ -o "$options" -w start >/dev/null || { cat "$dir/server.log"; echo "FAILED: start"; exit 1; }
    echo "postgresql:///postgres?host=$dir&port=$port&user=postgres"
    ;;
restart)  # after kill: the same cluster started again
    pg_ctl_ -o "$options" -w start >/dev/null
    ;;
kill)     # the plug pulled: no checkpoint, clients cut off
    pg_ctl_ -m immediate -w stop >/dev/null
    ;;
stop)
    pg_ctl_ -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
uri)
    echo "postgresql:///postgres?host=$dir&port=$port&user=postgres"
    ;;
*)
    echo "usage: postgres_cluster.sh start|stop|kill|restart|uri DIR" >&2
    exit 2
    ;;
esac
