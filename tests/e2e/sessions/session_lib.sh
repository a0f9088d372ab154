# What every session needs: the programs, a scratch directory per session,
# driving host.exe through vz_e2e_driver.exe inside a Wine virtual desktop,
# and checks of the tables afterwards with lossdb and with pxlib. Source it
# after setting $case; needs VZ_E2E_BIN (the Windows build: host.exe,
# Verliezen.dll, vz_e2e_driver.exe, lossdb.exe), VZ_E2E_NATIVE (the native
# build: lossdb, vz_e2e_pxcheck), VZ_E2E_WORK and VZ_E2E_SCREENSHOTS.

bin="${VZ_E2E_BIN:?}"
native="${VZ_E2E_NATIVE:?}"
# Where the session's tables live: a directory of Paradox tables, or with
# VZ_E2E_STORE=server the database "verliezen" of the private PostgreSQL
# cluster (scripts/lib-pg.sh), which host.exe reaches through the 32-bit
# data source VZ_PG_DSN and the checks through the native VZ_PG_DSN_NATIVE.
store="${VZ_E2E_STORE:-directory}"
if [ "$store" = server ]; then label="server-"; else label=""; fi
work="${VZ_E2E_WORK:?}/$label$case"
shots="${VZ_E2E_SCREENSHOTS:?}"
pxcheck="$native/vz_e2e_pxcheck"
lossdb="$native/lossdb"

# The virtual desktop gives the loss window a title bar drawn by Wine (with
# its close button) and a foreground window of its own, whatever else the X
# display shows. The window takes the desktop's size. Each case has a
# desktop of its own, so nothing of an earlier session's desktop carries over.
desktop="vz_e2e_$label$case,1024x768"
session_timeout=240

fail() {
  echo "FAIL [$case]: $*" >&2
  exit 1
}

skip() {
  echo "SKIP [$case]: $*" >&2
  exit 77
}

# Wine sees the Linux root as drive Z:.
winpath() { echo "Z:$(echo "$1" | tr '/' '\\')"; }

require_programs() {
  local p
  for p in "$bin/host.exe" "$bin/Verliezen.dll" "$bin/vz_e2e_driver.exe"; do
    [ -f "$p" ] || skip "$p is not built"
  done
  [ -x "$lossdb" ] || skip "$lossdb is not built (the native build; scripts/test builds both)"
  [ -x "$pxcheck" ] || skip "$pxcheck is not built (the native build with pxlib-dev)"
  [ -n "${DISPLAY:-}" ] || skip "no X display (scripts/test runs these under Xvfb)"
  if [ "$store" = server ]; then
    [ -n "${VZ_PG_DSN:-}" ] && [ -n "${VZ_PG_DSN_NATIVE:-}" ] \
      || skip "no database server: VZ_PG_DSN is not set (scripts/test starts the private PostgreSQL cluster; by hand: scripts/pg-cluster start, then eval \"\$(scripts/pg-cluster env)\")"
    "${VZ_PG_CLUSTER:?}" status >/dev/null || fail "the database server of $VZ_PG_DSN does not run"
  fi
}

# session_tables DIR: where the checks find the session's tables (DIR, or the
# server). host_place DIR: the same as host.exe's --db takes it, the value it
# registers as the alias.
session_tables() {
  if [ "$store" = server ]; then echo "ODBC:$VZ_PG_DSN_NATIVE"; else echo "$1"; fi
}
host_place() {
  if [ "$store" = server ]; then echo "ODBC:$VZ_PG_DSN"; else winpath "$1"; fi
}

# publish_fixture DIR: on the server, the session starts from the tables the
# fixture made in DIR: the server's tables are dropped and DIR is copied
# there with lossdb copy (which checks that both hold the same rows).
publish_fixture() {
  [ "$store" = server ] || return 0
  "$VZ_PG_CLUSTER" psql -c 'DROP TABLE IF EXISTS "Belplichtige", "Verliezen", "B_Totalen", "P_Totalen"' \
    >"$work/publish.txt" 2>&1 || { cat "$work/publish.txt" >&2; fail "cannot clear the server's tables"; }
  "$lossdb" copy "$1" "$(session_tables "$1")" >>"$work/publish.txt" 2>&1 \
    || { cat "$work/publish.txt" >&2; fail "cannot copy the fixture to the server"; }
}

# paradox_tables PLACE: a directory of Paradox tables holding what PLACE
# holds (the server's tables copied to the session's scratch directory), for
# pxlib to read.
paradox_tables() {
  case "$1" in
    ODBC:*)
      rm -rf "$work/from-server"
      "$lossdb" copy "$1" "$work/from-server" >"$work/from-server.txt" 2>&1 \
        || { cat "$work/from-server.txt" >&2; fail "cannot copy the server's tables for pxlib"; }
      echo "$work/from-server"
      ;;
    *) echo "$1" ;;
  esac
}

new_workdir() {
  rm -rf "$work"
  mkdir -p "$work/shots" "$shots"
}

# Wine's virtual desktop acts on the clicks the driver sends only while the
# display's own pointer lies inside the desktop's window: a program run before
# on the bare display (a window test) may have left it outside, below or right
# of the 1024x768 desktop, and the session's first click then does nothing.
# The pointer is moved only when it is outside, so that a session already
# running on another desktop sees no motion.
pointer_inside_desktop() {
  command -v xdotool >/dev/null || return 0
  local x y X Y
  eval "$(xdotool getmouselocation --shell 2>/dev/null | grep -E '^[XY]=')" 2>/dev/null || return 0
  x="${X:-0}" y="${Y:-0}"
  if [ "$x" -ge 1024 ] || [ "$y" -ge 768 ]; then
    xdotool mousemove 512 384 >/dev/null 2>&1 || true
  fi
}

# drive STEP... -- HOST-ARG...: runs one session and fails unless every step
# held and host.exe ended by itself. The driver's log and host.exe's output
# are left in $work/driver.log and $work/host.out; with $who set (one of two
# workstations at once, each on a desktop of its own, as a second explorer
# on a desktop that is already open hands its program over and ends at once)
# in $work/$who-driver.log and $work/$who-host.out.
# A session with another host program names it in $host_program.
drive() {
  local steps=()
  while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    steps+=("$1")
    shift
  done
  [ "$#" -gt 0 ] || fail "drive: no '--' before host.exe's arguments"
  shift
  local log="$work/${who:+$who-}driver.log" out="$work/${who:+$who-}host.out"
  rm -f "$log" "$out"
  pointer_inside_desktop
  # Wine reads the steps in the locale's character set; UTF-8, as this
  # script is written, whatever the caller's locale.
  LC_ALL=C.UTF-8 wine explorer "/desktop=${who:+${who}_}$desktop" "$(winpath "$bin/vz_e2e_driver.exe")" \
    --log "$(winpath "$log")" --out "$(winpath "$out")" --shots "$(winpath "$work/shots")" \
    "${steps[@]}" -- "$(winpath "${host_program:-$bin/host.exe}")" "$@" </dev/null >"$work/${who:+$who-}wine.out" 2>&1 &
  local pid=$! waited=0
  # The driver bounds each step and ends host.exe itself; this only keeps a
  # stuck desktop from hanging the test.
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt $((session_timeout * 2)) ]; do
    sleep 0.5
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    fail "the session did not end within $session_timeout s"
  fi
  wait "$pid" 2>/dev/null || true
  # host.exe writes its lines the Windows way.
  [ -f "$out" ] && sed -i 's/\r$//' "$out"
  echo "--- driver log"
  cat "$log" 2>/dev/null || echo "(none)"
  echo "--- host.exe output"
  cat "$out" 2>/dev/null || echo "(none)"
  keep_screenshots
  grep -qx 'result: ok' "$log" 2>/dev/null || fail "the session went wrong (driver log above)"
}

# drive_in_background STEP... -- HOST-ARG...: drive, while the script goes on
# (to stop the server at the point a signal: step marks);
# wait_for_file FILE waits up to 240 s for a signal while the session runs;
# finish_background waits for the session's end and prints what it said.
drive_in_background() {
  (drive "$@") >"$work/background.txt" 2>&1 &
  background_pid=$!
}
wait_for_file() {
  local waited=0
  while [ ! -e "$1" ] && kill -0 "$background_pid" 2>/dev/null && [ "$waited" -lt 480 ]; do
    sleep 0.5
    waited=$((waited + 1))
  done
  [ -e "$1" ]
}
finish_background() {
  local status=0
  wait "$background_pid" || status=$?
  cat "$work/background.txt"
  return "$status"
}

# Screenshots the driver saved go to build/screenshots as e2e-NAME.png.
keep_screenshots() {
  local bmp name
  for bmp in "$work"/shots/*.bmp; do
    [ -f "$bmp" ] || continue
    name="$(basename "$bmp" .bmp)"
    convert "$bmp" "$shots/e2e-$label$name.png" && rm -f "$bmp"
  done
}

# expect_same WHAT ACTUAL-FILE: standard input is what the file must hold.
expect_same() {
  local what="$1" actual="$2"
  if ! diff -u - "$actual" >"$work/diff.txt"; then
    cat "$work/diff.txt" >&2
    fail "$what differs from what was expected (- expected, + found)"
  fi
}

# expect_dump DIR TABLE <<EOF: lossdb dump of TABLE is exactly the text.
expect_dump() {
  "$lossdb" dump "$1" "$2" >"$work/dump-$2.csv" || fail "lossdb dump $2 failed"
  expect_same "lossdb dump $2" "$work/dump-$2.csv"
}

# expect_pxlib DIR <<EOF: the records pxlib reads from the three tables.
# On the server: what pxlib reads from a copy of the server's tables, so that
# the same text shows that the server holds what the files would.
expect_pxlib() {
  local dir
  dir="$(paradox_tables "$1")" || exit 1
  "$pxcheck" "$dir" >"$work/pxlib.txt" || fail "pxlib cannot read the tables of $1"
  expect_same "what pxlib reads" "$work/pxlib.txt"
}

# expect_host_output <<EOF: host.exe's whole output.
expect_host_output() {
  expect_same "host.exe's output" "$work/host.out"
}

# expect_box_text TEXT: a message box of the session showed TEXT (the driver
# logs the texts of every box it answers).
expect_box_text() {
  grep -qF "$1" "$work/driver.log" || fail "no message box said \"$1\" (driver log above)"
}

# expect_checked DIR: lossdb check finds every table and index in order.
expect_checked() {
  "$lossdb" check "$1" >"$work/check.txt" 2>&1 || { cat "$work/check.txt" >&2; fail "lossdb check $1 failed"; }
}

# server_backends: the process ids of the server's processes that serve a
# client on the session's database, this query's own left out, one a line.
server_backends() {
  "$VZ_PG_CLUSTER" psql -tA -c "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND
    pid <> pg_backend_pid() AND backend_type = 'client backend' ORDER BY pid" || fail "cannot ask the server"
}

# fingerprint DIR: one line per file with its checksum, to show that a
# session wrote nothing. The engine's empty lock files (*.lck) are left out.
# On the server: the dump of every table.
fingerprint() {
  case "$1" in
    ODBC:*)
      local t
      for t in Belplichtige Verliezen B_Totalen P_Totalen; do
        echo "== $t"
        "$lossdb" dump "$1" "$t" || echo "(dump failed)"
      done
      ;;
    *) (cd "$1" && find . -type f ! -name '*.lck' | LC_ALL=C sort | xargs -r md5sum) ;;
  esac
}
