# A private PostgreSQL cluster for the tests, the demo and the benchmarks,
# and the ODBC data sources that reach it. Sourced by lib.sh; uses $root.
#
# The cluster lives in build/pg: data/ (the cluster, owned by the user the
# server runs as), log/server.log, password (the generated password of the
# cluster's one role, mode 600, never printed), pgpass (the same for libpq,
# mode 600), port (the port of the last start) and odbc/ (odbcinst.ini with
# the two drivers, odbc.ini with the data sources). The server listens on
# 127.0.0.1 only and has no Unix socket. PostgreSQL refuses to run as root,
# so under root it runs as the system user vzpg, made here when missing.
#
# The data sources carry no password: the driver's libpq finds it through
# PGPASSFILE. VerliezenPG uses the 32-bit driver (programs under Wine reach
# it through Wine's odbc32 and the i386 unixODBC), VerliezenPGNative the
# native one; both name the database "verliezen". For the failure tests each
# also comes as ...BadPassword, ...NoDatabase and ...Down (a port where
# nothing listens).

vz_pg_dir="$root/build/pg"
vz_pg_data="$vz_pg_dir/data"
vz_pg_os_user="vzpg"
vz_pg_role="verliezen"
vz_pg_database="verliezen"
vz_pg_started=""

# Runs a command as the user the server runs as (from inside build/pg, so
# that the command never starts in a directory that user cannot read).
vz_pg_as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd "$vz_pg_dir" && runuser -u "$vz_pg_os_user" -- "$@")
  else
    (cd "$vz_pg_dir" && "$@")
  fi
}

vz_pg_bin() {
  local dir
  dir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
  [ -n "$dir" ] || { echo "pg: no PostgreSQL server installed (Debian package postgresql)" >&2; return 1; }
  echo "$dir"
}

vz_pg_ensure_os_user() {
  [ "$(id -u)" -eq 0 ] || return 0
  getent passwd "$vz_pg_os_user" >/dev/null && return 0
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$vz_pg_os_user"
}

# Makes the cluster once: a fresh random password, scram authentication,
# UTF-8 text (the ODBC layer converts from and to Windows-1252 itself).
vz_pg_init() {
  [ -f "$vz_pg_data/PG_VERSION" ] && [ -s "$vz_pg_dir/password" ] && return 0
  local bin
  bin="$(vz_pg_bin)" || return 1
  vz_pg_ensure_os_user || return 1
  rm -rf "$vz_pg_data" "$vz_pg_dir/log"
  mkdir -p "$vz_pg_data" "$vz_pg_dir/log"
  chmod 700 "$vz_pg_data"
  if [ "$(id -u)" -eq 0 ]; then
    chown "$vz_pg_os_user" "$vz_pg_data" "$vz_pg_dir/log"
  fi
  (umask 077; head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 32 >"$vz_pg_dir/password")
  (umask 077; printf '127.0.0.1:*:*:%s:%s\n' "$vz_pg_role" "$(cat "$vz_pg_dir/password")" >"$vz_pg_dir/pgpass")
  # initdb reads the password from a file of the server's user, in a
  # folder only that user can open, removed right after.
  local pwdir="$vz_pg_dir/initdb-pw" status=0
  rm -rf "$pwdir"
  (umask 077; mkdir "$pwdir" && cp "$vz_pg_dir/password" "$pwdir/password")
  [ "$(id -u)" -eq 0 ] && chown -R "$vz_pg_os_user" "$pwdir"
  vz_pg_as_server_user "$bin/initdb" -D "$vz_pg_data" -U "$vz_pg_role" \
    --pwfile="$pwdir/password" --auth=scram-sha-256 --encoding=UTF8 --locale=C >"$vz_pg_dir/initdb.log" 2>&1 \
    || status=1
  rm -rf "$pwdir"
  [ "$status" -eq 0 ] || { echo "pg: initdb failed, see $vz_pg_dir/initdb.log" >&2; return 1; }
  cat >>"$vz_pg_data/postgresql.conf" <<'EOF'

# Private test cluster: loopback only, no Unix socket.
listen_addresses = '127.0.0.1'
unix_socket_directories = ''
max_connections = 60
EOF
}

# The process id of the running server, or a failure when none runs.
vz_pg_pid() {
  local pid
  [ -f "$vz_pg_data/postmaster.pid" ] || return 1
  pid="$(head -n 1 "$vz_pg_data/postmaster.pid" 2>/dev/null)"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 1
  echo "$pid"
}

vz_pg_port_free() {
  [ -z "$(ss -Hltn "sport = :$1" 2>/dev/null)" ]
}

# A port for the server: the last one when it is still free, else the first
# free one from 55440 on.
vz_pg_pick_port() {
  local port
  port="$(cat "$vz_pg_dir/port" 2>/dev/null || true)"
  if [ -n "$port" ] && vz_pg_port_free "$port"; then
    echo "$port"
    return 0
  fi
  for port in $(seq 55440 55540); do
    vz_pg_port_free "$port" && { echo "$port"; return 0; }
  done
  echo "pg: no free port in 55440-55540" >&2
  return 1
}

# Runs psql as the cluster's role on DATABASE (default "verliezen").
vz_pg_psql() {
  local db="$vz_pg_database"
  if [ "${1:-}" = "-d" ]; then db="$2"; shift 2; fi
  PGPASSFILE="$vz_pg_dir/pgpass" PGCONNECT_TIMEOUT=10 psql -X -q -v ON_ERROR_STOP=1 \
    -h 127.0.0.1 -p "$(cat "$vz_pg_dir/port")" -U "$vz_pg_role" -d "$db" "$@"
}

vz_pg_ensure_database() {
  local have
  have="$(vz_pg_psql -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = '$vz_pg_database'")" || return 1
  [ "$have" = "1" ] && return 0
  vz_pg_psql -d postgres -c "CREATE DATABASE $vz_pg_database" || return 1
}

# odbcinst.ini names the two drivers, odbc.ini the data sources. Written
# at every start, because the port can change.
vz_pg_write_odbc_ini() {
  local port="$1" odbc="$vz_pg_dir/odbc" native
  native="$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)"
  mkdir -p "$odbc"
  cat >"$odbc/odbcinst.ini" <<EOF
[Verliezen PostgreSQL i386]
Description = PostgreSQL Unicode driver, 32-bit, for the programs under Wine
Driver = /usr/lib/i386-linux-gnu/odbc/psqlodbcw.so

[Verliezen PostgreSQL]
Description = PostgreSQL Unicode driver, native
Driver = /usr/lib/$native/odbc/psqlodbcw.so
EOF
  local dsn driver suffix kind
  {
    for suffix in "" Native; do
      if [ -z "$suffix" ]; then driver="Verliezen PostgreSQL i386"; else driver="Verliezen PostgreSQL"; fi
      for kind in "" BadPassword NoDatabase Down; do
        dsn="VerliezenPG$kind$suffix"
        echo "[$dsn]"
        echo "Driver = $driver"
        echo "Servername = 127.0.0.1"
        if [ "$kind" = Down ]; then echo "Port = 1"; else echo "Port = $port"; fi
        if [ "$kind" = NoDatabase ]; then echo "Database = verliezen_missing"; else echo "Database = $vz_pg_database"; fi
        echo "Username = $vz_pg_role"
        [ "$kind" = BadPassword ] && echo "Password = not-the-password"
        echo "SSLmode = disable"
        echo "pqopt = connect_timeout=10"
        echo
      done
    done
  } >"$odbc/odbc.ini"
}

# Exports what the programs and the tests need to reach the cluster:
# unixODBC's ini files, libpq's password file and the data source names.
# Wine hands the Unix environment to the programs it runs.
vz_pg_env() {
  export ODBCSYSINI="$vz_pg_dir/odbc"
  export ODBCINI="$vz_pg_dir/odbc/odbc.ini"
  export PGPASSFILE="$vz_pg_dir/pgpass"
  export VZ_PG_DSN="VerliezenPG"
  export VZ_PG_DSN_NATIVE="VerliezenPGNative"
  export VZ_PG_DSN_BAD_PASSWORD="VerliezenPGBadPassword"
  export VZ_PG_DSN_BAD_PASSWORD_NATIVE="VerliezenPGBadPasswordNative"
  export VZ_PG_DSN_NO_DATABASE="VerliezenPGNoDatabase"
  export VZ_PG_DSN_NO_DATABASE_NATIVE="VerliezenPGNoDatabaseNative"
  export VZ_PG_DSN_DOWN="VerliezenPGDown"
  export VZ_PG_DSN_DOWN_NATIVE="VerliezenPGDownNative"
  export VZ_PG_HOST="127.0.0.1"
  export VZ_PG_PORT="$(cat "$vz_pg_dir/port")"
  export VZ_PG_USER="$vz_pg_role"
  export VZ_PG_DATABASE="$vz_pg_database"
  export VZ_PG_CLUSTER="$root/scripts/pg-cluster"
}

# Starts the cluster (made the first time) unless it already runs, and
# exports its environment. The cluster started here is stopped by
# vz_cleanup; one that already ran is left running.
vz_pg_start() {
  local bin port try
  mkdir -p "$vz_pg_dir"
  if vz_pg_pid >/dev/null && [ -s "$vz_pg_dir/port" ]; then
    vz_pg_write_odbc_ini "$(cat "$vz_pg_dir/port")"
    vz_pg_env
    return 0
  fi
  bin="$(vz_pg_bin)" || return 1
  vz_pg_init || return 1
  for try in 1 2 3 4 5; do
    port="$(vz_pg_pick_port)" || return 1
    if vz_pg_as_server_user "$bin/pg_ctl" -D "$vz_pg_data" -l "$vz_pg_dir/log/server.log" \
         -w -t 60 -o "-p $port" start >/dev/null 2>&1; then
      echo "$port" >"$vz_pg_dir/port"
      vz_pg_started=1
      vz_pg_ensure_database || { echo "pg: cannot create the database, see $vz_pg_dir/log/server.log" >&2; return 1; }
      vz_pg_write_odbc_ini "$port"
      vz_pg_env
      return 0
    fi
    # Another program may have taken the port between the look and the start.
    vz_pg_pid >/dev/null && break
  done
  echo "pg: the server did not start, see $vz_pg_dir/log/server.log" >&2
  return 1
}

# Stops the running server by its process id: a fast shutdown (open
# transactions are rolled back), after 30 seconds an immediate one. A frozen
# server is thawed first, or it could not hear the signal.
vz_pg_stop() {
  local pid i
  pid="$(vz_pg_pid)" || return 0
  vz_pg_thaw
  kill -INT "$pid" 2>/dev/null || true
  for i in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -QUIT "$pid" 2>/dev/null || true
  for i in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "pg: server $pid did not stop" >&2
  return 1
}

# The server and every process it started, by their ids: the postmaster
# first, then its children.
vz_pg_processes() {
  local pid
  pid="$(vz_pg_pid)" || return 1
  echo "$pid"
  ps -o pid= --ppid "$pid" 2>/dev/null | tr -d ' '
}

# Freezes the running server (SIGSTOP to each of its processes): it keeps
# its port and its connections but answers nothing, as a server that hangs
# does. vz_pg_thaw lets it go on; a frozen server cannot be stopped.
vz_pg_freeze() {
  local pid
  for pid in $(vz_pg_processes); do kill -STOP "$pid" 2>/dev/null || true; done
}
vz_pg_thaw() {
  local pid
  for pid in $(vz_pg_processes); do kill -CONT "$pid" 2>/dev/null || true; done
}
