#!/usr/bin/env bash
# The loss window under Wine as a user meets it: host.exe --timing calls the
# real Verliezen.dll inside a Wine virtual desktop (as the end-to-end tests
# do, so no window manager is waited for) while vz_e2e_driver.exe plays the
# user: the window, a switch to the fiscal partner and back, F12; twice in
# one load of the library. The databases are seeded by lossdb with four lines
# per declarant (1 000 to 1 000 000 lines) and kept under build/bench/window;
# the call is for the last belastingplichtige with a partner and lines of
# both declarants.
#
# Cold: the first call of a fresh host.exe, the table files dropped from the
# page cache just before. Warm: the second call in the same load.
# Prints per size the median (and the lowest and highest) over the runs of
# call -> grid painted with the lines ("window"), click -> grid painted again
# (both switches), and F12 -> the call returned; then each median at the
# largest size over the smallest.
# Wall-clock milliseconds measured inside host.exe (see host/call_timing.h).
# Then the library's own share of the same waits (host/library_share.h,
# platform/os/work_timing.h): the time of its own pieces of work, without
# the time inside the calls that have Wine draw a window again, and per wait
# the counts of its file calls (each one a wineserver round trip or a host
# system call under Wine) and of those drawing calls.
#
# With --server the tables are on the private PostgreSQL cluster (started
# for the run, stopped afterwards; each size's database is copied there with
# lossdb copy before its runs) and the alias names its data source: "cold" is
# then the first call of the process, which logs in, "warm" the second, on
# the connection kept from the first.
#
# With --edit each call also adds a line before F12 (typed and posted), so
# that the close stores a changed total: the save with the journal and the
# syncs. Each run then works on a copy of the database.
#
# Usage: scripts/bench --window [--server] [--edit] [runs] [lines...]   (default 3 runs)
# VZ_WIN_BUILD_DIR (default build/win) and VZ_NATIVE_BUILD_DIR (default
# build/native) name the builds; both must be built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
cd "$root"
server=0
edit=0
while [ $# -gt 0 ]; do
  case "$1" in
    --server) server=1; shift ;;
    --edit) edit=1; shift ;;
    *) break ;;
  esac
done
runs="${1:-3}"
shift || true
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(1000 10000 100000 1000000)
win="$root/${VZ_WIN_BUILD_DIR:-build/win}"
native="$root/${VZ_NATIVE_BUILD_DIR:-build/native}"
lossdb="$native/lossdb"
cache="$root/build/bench/window"
for p in "$win/host.exe" "$win/Verliezen.dll" "$win/vz_e2e_driver.exe" "$lossdb"; do
  [ -e "$p" ] || { echo "window bench: $p is missing; build both builds first (source scripts/lib.sh; vz_build)" >&2; exit 1; }
done

source "$root/scripts/lib.sh"
vz_exit_on_signals
trap vz_cleanup EXIT
vz_start_display
vz_start_wine
vz_start_watchdog
if [ "$server" = 1 ]; then
  vz_pg_start
  echo "the tables on the private PostgreSQL cluster (127.0.0.1:$VZ_PG_PORT), alias ODBC:$VZ_PG_DSN" >&2
fi

winpath() { echo "Z:$(echo "$1" | tr '/' '\\')"; }

# seed N: the database of N lines, made once; its call ID in .bench-id.
seed() {
  local n="$1" dir="$cache/db-$1"
  if [ ! -f "$dir/.bench-id" ]; then
    echo "seeding $n lines (once) in $dir..." >&2
    rm -rf "$dir"
    mkdir -p "$dir"
    "$lossdb" seed "$dir" --people $((n / 4)) --lines "$n" --seed 7 >/dev/null
    local id
    id="$(
      {
        "$lossdb" dump "$dir" Belplichtige | awk -F, 'NR > 1 && $NF == "J" { print "P," $1 }'
        "$lossdb" dump "$dir" Verliezen | awk -F, 'NR > 1 { print "L," $2 "," $NF }'
      } | awk -F, '$1 == "P" { partner[$2] = 1 } $1 == "L" { n[$2 "," $3]++ }
          END { for (id in partner) if (n[id ",1"] >= 2 && n[id ",2"] >= 1 && id + 0 > best) best = id + 0; print best }'
    )"
    [ -n "$id" ] && [ "$id" != 0 ] || { echo "window bench: no belastingplichtige with a partner and lines in $dir" >&2; exit 1; }
    echo "$id" >"$dir/.bench-id"
  fi
}

# to_server N: the server's tables replaced by a copy of the database of N lines.
to_server() {
  "$root/scripts/pg-cluster" psql -c 'DROP TABLE IF EXISTS "Belplichtige", "Verliezen", "B_Totalen", "P_Totalen"' \
    >/dev/null
  echo "copying $1 lines to the server..." >&2
  "$lossdb" copy "$cache/db-$1" "ODBC:$VZ_PG_DSN_NATIVE" >/dev/null
}

# Drops the table files from the page cache (this directory's files only).
drop_cache() {
  local f
  for f in "$1"/*; do dd if="$f" iflag=nocache count=0 status=none 2>/dev/null || true; done
}

# one_run N RUN: one host.exe with two calls; its timing lines on stdout.
one_run() {
  local n="$1" dir="$cache/db-$1" work="$cache/run-$1-$2"
  rm -rf "$work"
  mkdir -p "$work"
  local id
  id="$(cat "$dir/.bench-id")"
  local call=(window wait:400 toolbar:4 wait:400 toolbar:3 wait:400 key:F12)
  # --edit: a line typed and posted before F12, so that the close stores a
  # changed total (the save with the journal and the syncs); on a copy.
  [ "$edit" = 1 ] && call=(window wait:400 toolbar:4 wait:400 toolbar:3 wait:400 key:INSERT type:Bench key:ENTER
    key:ENTER type:100 key:ENTER key:ENTER wait:400 key:F12)
  if [ "$edit" = 1 ] && [ "$server" = 0 ]; then
    cp -r "$dir" "$work/db"
    dir="$work/db"
  fi
  local place
  place="$(winpath "$dir")"
  if [ "$server" = 1 ]; then place="ODBC:$VZ_PG_DSN"; else drop_cache "$dir"; fi
  LC_ALL=C.UTF-8 timeout 1200 wine explorer "/desktop=vz_bench_$n,1024x768" "$(winpath "$win/vz_e2e_driver.exe")" \
    --log "$(winpath "$work/driver.log")" --out "$(winpath "$work/host.out")" \
    "${call[@]}" "${call[@]}" exit -- "$(winpath "$win/host.exe")" --db "$place" --id "$id" \
    --rect 0 0 800 600 --calls 2 --timing </dev/null >"$work/wine.out" 2>&1 || true
  if ! grep -qx 'result: ok' <(tr -d '\r' <"$work/driver.log" 2>/dev/null); then
    echo "window bench: run $2 at $n lines went wrong; see $work/driver.log" >&2
    return
  fi
  tr -d '\r' <"$work/host.out" | grep -E '^(timing|share|share-calls|share-parts) ' | sed "s/^/$n /"
}

results="$(mktemp)"
trap 'rm -f "$results"; vz_cleanup' EXIT
for n in "${sizes[@]}"; do
  seed "$n"
  [ "$server" = 1 ] && to_server "$n"
  for r in $(seq "$runs"); do
    echo "measuring $n lines, run $r of $runs..." >&2
    one_run "$n" "$r" >>"$results"
  done
done

# Lines: N timing call=C window-ms=W switch-ms=S1,S2 close-ms=X, the same
# with "share" for the library's own share of each wait, and per wait
# N share-calls call=C step=S system-ms=F window-ms=D open=.. window=.. pieces=..
awk '
function median(key,   k, i, j, t, v) {
  k = cnt[key]
  if (k == 0) return "-"
  for (i = 1; i <= k; i++) v[i] = val[key, i]
  for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
  return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
}
function spread(key,   i, lo, hi) {
  if (cnt[key] == 0) return "-"
  lo = hi = val[key, 1]
  for (i = 2; i <= cnt[key]; i++) { if (val[key, i] < lo) lo = val[key, i]; if (val[key, i] > hi) hi = val[key, i] }
  return sprintf("%.0f-%.0f", lo, hi)
}
function add(key, x) { if (x == "-" || x == "") return; val[key, ++cnt[key]] = x + 0 }
function fmt(x) { return x == "-" ? "-" : sprintf("%.1f", x) }
function table(what,   i, c, kind, n, a, b) {
  printf "%-9s %-5s %10s %10s %10s   %s\n", "lines", "call", "window", "switch", "close", "(ms: median, then lowest-highest)"
  for (i = 1; i <= sizes; i++) for (c = 1; c <= 2; c++) {
    kind = c == 1 ? "cold" : "warm"; n = order[i]
    w[n, kind] = median(what SUBSEP n SUBSEP kind SUBSEP "window-ms")
    s[n, kind] = median(what SUBSEP n SUBSEP kind SUBSEP "switch")
    x[n, kind] = median(what SUBSEP n SUBSEP kind SUBSEP "close-ms")
    printf "%-9s %-5s %10s %10s %10s   %s / %s / %s\n", n, kind, fmt(w[n, kind]), fmt(s[n, kind]), fmt(x[n, kind]),
      spread(what SUBSEP n SUBSEP kind SUBSEP "window-ms"), spread(what SUBSEP n SUBSEP kind SUBSEP "switch"),
      spread(what SUBSEP n SUBSEP kind SUBSEP "close-ms")
  }
  if (sizes < 2) return
  a = order[1]; b = order[sizes]
  print ""
  for (c = 1; c <= 2; c++) {
    kind = c == 1 ? "cold" : "warm"
    printf "%s, %s lines / %s lines: window %s, switch %s, close %s\n", kind, b, a,
      (w[a, kind] > 0 && w[b, kind] != "-") ? sprintf("%.2f", w[b, kind] / w[a, kind]) : "-",
      (s[a, kind] > 0 && s[b, kind] != "-") ? sprintf("%.2f", s[b, kind] / s[a, kind]) : "-",
      (x[a, kind] > 0 && x[b, kind] != "-") ? sprintf("%.2f", x[b, kind] / x[a, kind]) : "-"
  }
}
{
  n = $1; what = $2
  if (!(n in seen)) { seen[n] = 1; order[++sizes] = n }
  sub("call=", "", $3); kind = $3 == 1 ? "cold" : "warm"
  if (what == "share-parts") {
    step = $4; sub("step=", "", step); sub(/[0-9]+$/, "", step)
    list = $5; sub("parts=", "", list)
    m = split(list, p, ",")
    for (i = 1; i <= m; i++) {
      j = split(p[i], kv, ":"); name = kv[1]
      if (!((step, name) in part_seen)) { part_seen[step, name] = 1; part_order[++parts] = step SUBSEP name }
      part_sum[n, kind, step, name, run_of[n, kind]] += kv[j]
    }
    next
  }
  if (what == "share") run_of[n, kind]++
  if (what == "share-calls") {
    step = ""
    for (f = 4; f <= NF; f++) {
      split($f, kv, "=")
      if (kv[1] == "step") { step = kv[2]; sub(/[0-9]+$/, "", step); shared = 1 }
      else if (kv[1] != "pieces") add("calls" SUBSEP n SUBSEP kind SUBSEP step SUBSEP kv[1], kv[2])
    }
    next
  }
  for (f = 4; f <= NF; f++) {
    split($f, kv, "=")
    if (kv[1] == "switch-ms") { m = split(kv[2], p, ","); for (i = 1; i <= m; i++) add(what SUBSEP n SUBSEP kind SUBSEP "switch", p[i]) }
    else add(what SUBSEP n SUBSEP kind SUBSEP kv[1], kv[2])
  }
}
END {
  table("timing")
  if (!shared) exit
  print ""
  print "The library'"'"'s own share of each wait: its pieces of work (opening and closing the view, counting,"
  print "letting the tables go, building the window) without the time inside the calls that have Wine"
  print "draw a window again (scroll bar, invalidation), plus file calls outside those pieces."
  table("share")
  print ""
  print "Per wait, the median count of the library'"'"'s calls (files: open close read write lock unlock sync"
  print "other; window: the drawing calls left out above) and the ms inside them (files / window):"
  split("open close read write lock unlock sync other window", kinds, " ")
  printf "%-9s %-5s %-7s", "lines", "call", "step"
  for (k = 1; k <= 9; k++) printf " %6s", kinds[k]
  printf " %9s %9s\n", "files-ms", "window-ms"
  for (i = 1; i <= sizes; i++) for (c = 1; c <= 2; c++) for (t = 1; t <= 3; t++) {
    kind = c == 1 ? "cold" : "warm"; n = order[i]; step = t == 1 ? "window" : t == 2 ? "switch" : "close"
    key = "calls" SUBSEP n SUBSEP kind SUBSEP step SUBSEP
    printf "%-9s %-5s %-7s", n, kind, step
    for (k = 1; k <= 9; k++) { m = median(key kinds[k]); printf " %6s", m == "-" ? "-" : sprintf("%.0f", m) }
    printf " %9s %9s\n", fmt(median(key "system-ms")), fmt(median(key "window-ms"))
  }
  if (!parts) exit
  # The finer parts (a part met more than once in a wait is summed per run).
  print ""
  print "The finer parts of the pieces, where the library records them (ms of the share, median):"
  printf "%-8s %-28s", "step", "part"
  for (i = 1; i <= sizes; i++) printf " %9s %9s", order[i] " cold", "warm"
  printf "\n"
  for (q = 1; q <= parts; q++) {
    split(part_order[q], sn, SUBSEP)
    printf "%-8s %-28s", sn[1], sn[2]
    for (i = 1; i <= sizes; i++) for (c = 1; c <= 2; c++) {
      kind = c == 1 ? "cold" : "warm"; n = order[i]; key = "pm" SUBSEP n SUBSEP kind SUBSEP part_order[q]
      for (r = 1; r <= run_of[n, kind]; r++)
        if ((n, kind, sn[1], sn[2], r) in part_sum) add(key, part_sum[n, kind, sn[1], sn[2], r])
      printf " %9s", fmt(median(key))
    }
    printf "\n"
  }
}' "$results"
