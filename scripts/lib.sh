# Shared by scripts/test and scripts/demo: the project's Wine prefix, a
# private X server when there is no display, the private PostgreSQL cluster
# (lib-pg.sh), and clean-up of everything they start. Source it; it defines
# functions and sets no traps of its own.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH="${WINEARCH:-win32}"

vz_xvfb_pid=""
vz_wineserver_pid=""
vz_watchdog_pid=""

source "$root/scripts/lib-pg.sh"

# Number of parallel jobs: the processor count, kept between 1 and 8.
vz_jobs() {
  local n
  n="$(nproc 2>/dev/null || echo 2)"
  [ "$n" -gt 8 ] && n=8
  [ "$n" -lt 1 ] && n=1
  echo "$n"
}

# Turns INT and TERM into an ordinary exit, so that the EXIT trap cleans up.
vz_exit_on_signals() {
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# Starts Xvfb on a free display when DISPLAY is unset and exports DISPLAY.
vz_start_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local fdfile
  fdfile="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  vz_xvfb_pid=$!
  local i
  for i in $(seq 100); do
    [ -s "$fdfile" ] && break
    kill -0 "$vz_xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; rm -f "$fdfile"; return 1; }
    sleep 0.1
  done
  [ -s "$fdfile" ] || { echo "Xvfb gave no display number" >&2; rm -f "$fdfile"; return 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$fdfile")"
  rm -f "$fdfile"
}

# Creates the Wine prefix once (wineboot, no crash dialog so that a crashing
# test fails instead of waiting for a click) and keeps a wineserver running
# for it until vz_cleanup.
vz_start_wine() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ ! -f "$WINEPREFIX/.vz-ready" ]; then
    echo "wine: creating prefix $WINEPREFIX (once)" >&2
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.vz-ready"
  fi
  vz_add_wine_fonts
  wineserver -f -p >/dev/null 2>&1 &
  vz_wineserver_pid=$!
  # The prefix's own services (services.exe, winedevice, rpcss) start with the
  # first program and inherit its output; started here they hold /dev/null
  # rather than a test's pipe, which CTest would wait on for ever.
  wineboot </dev/null >/dev/null 2>&1
}

# Wine draws the title bar's buttons with the Marlett font; Debian ships
# Wine's own in fonts-wine, but outside any prefix, and without it the close
# button shows an "r". Wine loads every font in the prefix's Fonts folder.
vz_add_wine_fonts() {
  local font=/usr/share/wine/fonts/marlett.ttf fonts="$WINEPREFIX/drive_c/windows/Fonts"
  [ -f "$font" ] || { echo "wine: $font missing (Debian package fonts-wine)" >&2; return 0; }
  [ -f "$fonts/marlett.ttf" ] && return 0
  mkdir -p "$fonts"
  cp "$font" "$fonts/marlett.ttf"
}

# Ends Xvfb, the wineserver and the database server should this script die
# without running its EXIT trap (SIGKILL, a lost terminal): a small loop that
# watches the script. Called again, it replaces the watchdog it started before.
vz_start_watchdog() {
  local script_pid=$$ xvfb="$vz_xvfb_pid" server="$vz_wineserver_pid" pg="$vz_pg_started"
  vz_stop_watchdog
  (
    trap '' INT
    while kill -0 "$script_pid" 2>/dev/null; do sleep 2; done
    [ -n "$server" ] && { wineserver -k >/dev/null 2>&1; kill "$server" 2>/dev/null; }
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    [ -n "$pg" ] && vz_pg_stop
  ) </dev/null >/dev/null 2>&1 &
  vz_watchdog_pid=$!
}

vz_stop_watchdog() {
  if [ -n "$vz_watchdog_pid" ]; then
    kill "$vz_watchdog_pid" 2>/dev/null || true
    wait "$vz_watchdog_pid" 2>/dev/null || true
    vz_watchdog_pid=""
  fi
}

# Ends what vz_start_display, vz_start_wine and vz_pg_start started, by
# process id.
vz_cleanup() {
  vz_stop_watchdog
  if [ -n "$vz_wineserver_pid" ]; then
    wineserver -k >/dev/null 2>&1 || true
    kill "$vz_wineserver_pid" 2>/dev/null || true
    wait "$vz_wineserver_pid" 2>/dev/null || true
    vz_wineserver_pid=""
  fi
  if [ -n "$vz_xvfb_pid" ]; then
    kill "$vz_xvfb_pid" 2>/dev/null || true
    wait "$vz_xvfb_pid" 2>/dev/null || true
    vz_xvfb_pid=""
  fi
  if [ -n "$vz_pg_started" ]; then
    vz_pg_stop || true
    vz_pg_started=""
  fi
}

# Configures (when needed) and builds both builds.
vz_build() {
  local jobs
  jobs="$(vz_jobs)"
  cmake -S "$root" -B "$root/build/native" >/dev/null
  cmake --build "$root/build/native" -j "$jobs"
  cmake -S "$root" -B "$root/build/win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
  cmake --build "$root/build/win" -j "$jobs"
}
