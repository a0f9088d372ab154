#!/usr/bin/env bash
# One end-to-end session: run_session.sh CASE. host.exe loads the real
# Verliezen.dll on a small database made by lossdb; vz_e2e_driver.exe plays
# the user with real keys and clicks; afterwards the tables are read back
# with lossdb (our engine) and with pxlib. Exit 0 passed, 1 failed, 77
# skipped (a program or the display is missing).
set -euo pipefail
case="${1:?usage: run_session.sh CASE}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/session_lib.sh"
source "$here/fixture.sh"

require_programs
new_workdir
# The fixture is made in $db; the session's tables are $tables ($db, or the
# server), which host.exe takes as $host_db.
db="$work/db"
tables="$(session_tables "$db")"
host_db="$(host_place "$db")"
host_args=(--db "$host_db" --id 7 --declarant 1 --rect 0 0 800 600)

# The session's steps are gathered in $steps: add STEP... adds steps, and
# line DESCRIPTION AMOUNT adds those that type one loss line into the open
# grid and move on: the description, Enter (closes the cell editor), Enter
# (to the amount), the amount, Enter, Enter (posts the line and opens a new
# one).
steps=()
add() { steps+=("$@"); }
line() { steps+=("type:$1" key:ENTER key:ENTER "type:$2" key:ENTER key:ENTER); }

# The typical call: declarant 1, belastingplichtige 7, Insert, a
# description, the amount 5000, F12. The line is stored with AANGEVER "1"
# and ID 7, and VERLIEZEN of 7's row in B_Totalen is 5000. The host's own
# window is hidden while the loss window is open.
case_typical_call() {
  make_household "$db"
  drive window host-hidden shot:verliezen-leeg key:INSERT "type:Verlies 2008" key:ENTER key:ENTER type:5000 \
    shot:grid-bewerken key:ENTER key:ENTER key:F12 exit -- "${host_args[@]}"
  expect_host_output <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=5000.00
P_Totalen.VERLIEZEN=<null>
EOF
  expect_dump "$tables" Verliezen <<'EOF'
NR,ID,OMSCHRIJVING,BEDRAG,AANGEVER
1,3,Verlies van nummer 3,100.00,1
2,7,Verlies 2008,5000.00,1
EOF
  expect_dump "$tables" B_Totalen <<'EOF'
NR,ID,VERLIEZEN
1,3,100.00
2,7,5000.00
EOF
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Verlies 2008|5000.00|1
B_Totalen|1|3|100.00
B_Totalen|2|7|5000.00
P_Totalen|1|7|
EOF
}

# To the fiscal partner and back, a line on each side, both pages of both
# declarants on screen. Each switch stores the outgoing declarant's total;
# the close stores the belastingplichtige's.
case_partner_switch() {
  make_household "$db"
  add window key:INSERT; line "Verlies 2001" 1000
  add shot:verliezen-belastingplichtige key:PGDN caption:Overzicht shot:overzicht-belastingplichtige key:PGUP
  add toolbar:4 banner:2 "caption:Nog te verrekenen verliezen uit Box I" key:INSERT; line "Verlies partner" 250
  add shot:verliezen-partner key:PGDN shot:overzicht-partner key:PGUP
  add toolbar:3 banner:1 key:INSERT; line "Verlies 2003" 500
  drive "${steps[@]}" key:F12 exit -- "${host_args[@]}"
  expect_host_output <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=1500.00
P_Totalen.VERLIEZEN=250.00
EOF
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Verlies 2001|1000.00|1
Verliezen|3|7|Verlies partner|250.00|2
Verliezen|4|7|Verlies 2003|500.00|1
B_Totalen|1|3|100.00
B_Totalen|2|7|1500.00
P_Totalen|1|7|250.00
EOF
}

# Closed while the partner is shown: LastDeclarant is 2, the partner's
# total is stored, and the belastingplichtige's total (no lines) is 0.
case_partner_last() {
  make_household "$db"
  add window banner:1 toolbar:4 banner:2 key:INSERT; line "Verlies partner" 300
  drive "${steps[@]}" key:F12 exit -- "${host_args[@]}"
  expect_host_output <<'EOF'
LastDeclarant=2
B_Totalen.VERLIEZEN=0.00
P_Totalen.VERLIEZEN=300.00
EOF
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Verlies partner|300.00|2
B_Totalen|1|3|100.00
B_Totalen|2|7|0.00
P_Totalen|1|7|300.00
EOF
}

# Every way to close: a line typed but not yet posted (the cell editor is
# closed, the amount column selected) is stored and counted in the total.
close_by() {
  local route=("$@")
  make_household "$db"
  add_line "$db" 7 1 "Oud verlies" 100
  drive window key:INSERT "type:Nieuw verlies" key:ENTER key:ENTER type:400 key:ENTER \
    "${route[@]}" exit -- "${host_args[@]}"
  expect_host_output <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=500.00
P_Totalen.VERLIEZEN=<null>
EOF
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Oud verlies|100.00|1
Verliezen|3|7|Nieuw verlies|400.00|1
B_Totalen|1|3|100.00
B_Totalen|2|7|500.00
P_Totalen|1|7|
EOF
}
case_close_f12() { close_by key:F12; }
# Menu Aangifte (the first item of the menu bar), then Afsluiten, the second
# of its two items.
case_close_menu() { close_by menu:30 popup:1/2; }
case_close_alt_f4() { close_by key:alt+F4; }
case_close_button() { close_by close-button; }

# A stored line changed in place: Down to the second line, Enter to its
# amount, a new amount typed over the old one, Enter, F12. The line keeps its
# number and the total follows.
case_change_amount() {
  make_household "$db"
  add_line "$db" 7 1 "Verlies 2001" 1000
  add_line "$db" 7 1 "Verlies 2002" 250
  drive window key:DOWN key:ENTER type:1200 key:ENTER key:F12 exit -- "${host_args[@]}"
  expect_host_output <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=2200.00
P_Totalen.VERLIEZEN=<null>
EOF
  expect_dump "$tables" Verliezen <<'EOF'
NR,ID,OMSCHRIJVING,BEDRAG,AANGEVER
1,3,Verlies van nummer 3,100.00,1
2,7,Verlies 2001,1000.00,1
3,7,Verlies 2002,1200.00,1
EOF
}

# The waste bin deletes the current line (the first, when the window opens)
# at once, without a question; on the page "Overzicht" it does nothing.
case_delete_waste_bin() {
  make_household "$db"
  add_line "$db" 7 1 "Verlies 2001" 1000
  add_line "$db" 7 1 "Verlies 2002" 250
  add_line "$db" 7 2 "Partnerverlies" 50
  drive window toolbar:1 no-dialog shot:na-verwijderen key:PGDN caption:Overzicht toolbar:1 key:PGUP \
    key:F12 exit -- "${host_args[@]}"
  expect_host_output <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=250.00
P_Totalen.VERLIEZEN=<null>
EOF
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|3|7|Verlies 2002|250.00|1
Verliezen|4|7|Partnerverlies|50.00|2
B_Totalen|1|3|100.00
B_Totalen|2|7|250.00
P_Totalen|1|7|
EOF
}

# The cell editor does not outlive its line: "12" typed into the first
# line's description, then the waste bin deletes that line. Down then moves
# on without a message box and the other line keeps its description; typed
# on, the editor holds the other line's own value, which the typing
# replaces as in a freshly opened cell. "12" is stored nowhere.
editor_after_delete() {
  local typed_after=("$@")
  make_household "$db"
  add_line "$db" 7 1 "Verlies 2001" 1000
  add_line "$db" 7 1 "Verlies 2002" 250
  drive window type:12 toolbar:1 "${typed_after[@]}" key:DOWN no-dialog key:F12 exit -- "${host_args[@]}"
}
case_editor_after_delete() {
  editor_after_delete
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|3|7|Verlies 2002|250.00|1
B_Totalen|1|3|100.00
B_Totalen|2|7|250.00
P_Totalen|1|7|
EOF
}
case_editor_after_delete_typing_on() {
  editor_after_delete type:X
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|3|7|X|250.00|1
B_Totalen|1|3|100.00
B_Totalen|2|7|250.00
P_Totalen|1|7|
EOF
}

# Negative amounts typed with a leading minus are stored negative, and a
# negative sum is stored as the total.
case_negative_amounts() {
  make_household "$db"
  add_line "$db" 7 1 "Verlies 2001" 1000
  add window key:INSERT; line "Winst 2004" -1500; line "Winst 2005" -250
  drive "${steps[@]}" shot:negatieve-bedragen key:F12 exit -- "${host_args[@]}"
  expect_host_output <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=-750.00
P_Totalen.VERLIEZEN=<null>
EOF
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Verlies 2001|1000.00|1
Verliezen|3|7|Winst 2004|-1500.00|1
Verliezen|4|7|Winst 2005|-250.00|1
B_Totalen|1|3|100.00
B_Totalen|2|7|-750.00
P_Totalen|1|7|
EOF
}

# Text beyond ASCII, typed as a user types it, is stored in Windows-1252:
# the accented letter as 0xE9, the euro sign as 0x80.
case_windows_1252_text() {
  make_household "$db"
  add window key:INSERT; line "Café 't Hoekje, €-verlies" 100
  drive "${steps[@]}" key:F12 exit -- "${host_args[@]}"
  "$pxcheck" "$(paradox_tables "$tables")" >"$work/pxlib.txt" || fail "pxlib cannot read the tables"
  LC_ALL=C grep -q $'|Caf\xe9 \'t Hoekje, \x80-verlies|100.00|1$' "$work/pxlib.txt" \
    || { iconv -f cp1252 -t utf-8 "$work/pxlib.txt" >&2; fail "the description is not stored in Windows-1252"; }
  expect_dump "$tables" B_Totalen <<'EOF'
NR,ID,VERLIEZEN
1,3,100.00
2,7,100.00
EOF
}

# Belastingplichtige 5 has no row in B_Totalen: after the call it has
# exactly one, holding the total; the rows of 3 and 7 are as they were.
case_no_totals_row() {
  make_household "$db"
  host_args=(--db "$host_db" --id 5 --declarant 1 --rect 0 0 800 600)
  add window key:INSERT; line "Verlies 2006" 300
  drive "${steps[@]}" key:F12 exit -- "${host_args[@]}"
  expect_host_output <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=300.00
P_Totalen.VERLIEZEN=<none>
EOF
  "$pxcheck" "$(paradox_tables "$tables")" >"$work/pxlib.txt" || fail "pxlib cannot read the tables"
  grep '^B_Totalen|' "$work/pxlib.txt" | cut -d'|' -f3- | LC_ALL=C sort >"$work/totals.txt"
  # Rows by ID; a row that the opening may add for another ID holds no total.
  expect_same "B_Totalen rows with a total" <(grep -v '^[0-9]*|$' "$work/totals.txt") <<'EOF'
3|100.00
5|300.00
7|0.00
EOF
  [ "$(cut -d'|' -f1 "$work/totals.txt" | uniq -d)" = "" ] || fail "B_Totalen holds an ID twice"
  grep -qx 'Verliezen|2|5|Verlies 2006|300.00|1' "$work/pxlib.txt" || fail "the line of 5 was not stored"
}

# The tables cannot be opened: the window says so in Dutch, stays usable (the
# pages still change) but takes no edit, closes with Alt+F4 or F12 without a
# second message, and nothing is written.
case_open_fails_missing_directory() {
  drive "dialog:Fout bij openen tabellen " window alive key:PGDN caption:Overzicht key:PGUP \
    "caption:Nog te verrekenen verliezen uit Box I" key:INSERT type:Vreemd key:ENTER no-dialog \
    key:alt+F4 exit -- "${host_args[@]}"
  [ ! -e "$db" ] || fail "the session created $db"
  expect_box_text "De map van de database is niet gevonden"
}

case_open_fails_damaged_table() {
  make_household "$db"
  printf 'dit is geen Paradox-tabel\n' >"$db/Verliezen.db"
  fingerprint "$db" >"$work/before.txt"
  drive "dialog:Fout bij openen tabellen " window shot:openen-mislukt alive key:PGDN caption:Overzicht \
    key:PGUP key:INSERT no-dialog type:Vreemd key:ENTER key:ENTER type:12 key:ENTER no-dialog toolbar:1 \
    no-dialog key:F12 exit -- "${host_args[@]}"
  fingerprint "$db" >"$work/after.txt"
  expect_same "the files after the session" "$work/after.txt" <"$work/before.txt"
  expect_box_text "De tabel Verliezen.db is beschadigd"
}

# A host that dies with the window open keeps the line the user posted:
# Enter saved it at once. The total it had no time to store is healed by the
# next call, whose closing counts the lines although nothing changed: it is
# closed from the page "Overzicht", a route that commits no line and so
# clears no flag on the way.
case_crash_after_post() {
  make_household "$db"
  add window key:INSERT; line "Verlies voor de crash" 800
  drive "${steps[@]}" kill -- "${host_args[@]}"
  expect_dump "$tables" Verliezen <<'EOF'
NR,ID,OMSCHRIJVING,BEDRAG,AANGEVER
1,3,Verlies van nummer 3,100.00,1
2,7,Verlies voor de crash,800.00,1
EOF
  expect_dump "$tables" B_Totalen <<'EOF'
NR,ID,VERLIEZEN
1,3,100.00
2,7,0.00
EOF
  expect_checked "$tables"
  drive window key:PGDN caption:Overzicht no-dialog key:F12 exit -- "${host_args[@]}"
  expect_host_output <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=800.00
P_Totalen.VERLIEZEN=<null>
EOF
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Verlies voor de crash|800.00|1
B_Totalen|1|3|100.00
B_Totalen|2|7|800.00
P_Totalen|1|7|
EOF
}

# Two workstations at once: A types a line for 7 ("Verlies van A", 700),
# posts it and keeps its window open while B, given its host arguments,
# types "Verlies van B", 200 and closes with F12; then A closes with F12.
# Both sessions must end without a box; their host outputs are
# a-host.out and b-host.out.
two_workstations() {
  local posted="$work/a-posted" b_done="$work/b-done"
  add window key:INSERT; line "Verlies van A" 700
  add "signal:$(winpath "$posted")" "wait-file:$(winpath "$b_done")" front no-dialog key:F12 exit
  (who=a; drive "${steps[@]}" -- "${host_args[@]}") >"$work/a-session.txt" 2>&1 &
  local a_pid=$! waited=0
  while [ ! -e "$posted" ] && kill -0 "$a_pid" 2>/dev/null && [ "$waited" -lt 480 ]; do
    sleep 0.5
    waited=$((waited + 1))
  done
  if [ ! -e "$posted" ]; then
    touch "$b_done"
    wait "$a_pid" || true
    cat "$work/a-session.txt"
    fail "workstation A did not post its line"
  fi
  local b_status=0
  (who=b; drive window key:INSERT "type:Verlies van B" key:ENTER key:ENTER type:200 key:ENTER key:ENTER \
    no-dialog key:F12 exit -- "$@") || b_status=$?
  touch "$b_done"
  local a_status=0
  wait "$a_pid" || a_status=$?
  cat "$work/a-session.txt"
  [ "$b_status" -eq 0 ] || fail "workstation B's session went wrong"
  [ "$a_status" -eq 0 ] || fail "workstation A's session went wrong"
}

# Two workstations on one directory: A posts a line for 7 and leaves its
# window open; meanwhile B opens 3, types a line and closes with F12. A's
# post let go of the tables, so B never waits for a lock (a wait would end
# in a box after 5 s, as A holds on until B is done): no box, B's line is
# stored with its amount, B's total follows, and then A closes as usual.
case_two_workstations() {
  make_household "$db"
  two_workstations --db "$host_db" --id 3 --declarant 1 --rect 0 0 800 600
  expect_same "B's host.exe output" "$work/b-host.out" <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=300.00
P_Totalen.VERLIEZEN=<none>
EOF
  expect_same "A's host.exe output" "$work/a-host.out" <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=700.00
P_Totalen.VERLIEZEN=<null>
EOF
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Verlies van A|700.00|1
Verliezen|3|3|Verlies van B|200.00|1
B_Totalen|1|3|300.00
B_Totalen|2|7|700.00
P_Totalen|1|7|
EOF
}

# A full disk, made by the test setting VERLIEZEN_TEST_DISK_FULL: it names a
# flag file, and while that file exists every write of the library's tables
# fails as on a full disk. The driver creates and removes the flag with the
# window open. full_disk STEP... --room-- STEP... plays the steps before
# "--room--" (the last of them see the refusal), then tells this script (the
# file "refused"), which checks the tables on disk while the window waits:
# their files are as before, they pass lossdb check, and another program can
# still add a line (no lock is left held). Then the flag goes, the disk has
# room again, and the steps after "--room--" run.
full_disk() {
  local full="$work/schijf-vol" refused="$work/refused" room="$work/room" step seen=0
  local before=() after=()
  for step in "$@"; do
    if [ "$step" = --room-- ]; then seen=1; elif [ "$seen" = 0 ]; then before+=("$step"); else after+=("$step"); fi
  done
  rm -f "$full" "$refused" "$room"
  # The table files; the journal beside them may change, the tables not.
  fingerprint "$db" | grep -v '\.jnl$' >"$work/before.txt"
  add "${before[@]}" "signal:$(winpath "$refused")" "wait-file:$(winpath "$room")" front
  add "unsignal:$(winpath "$full")" "${after[@]}"
  (VERLIEZEN_TEST_DISK_FULL="$(winpath "$full")" drive "${steps[@]}" -- "${host_args[@]}") >"$work/session.txt" 2>&1 &
  local pid=$! waited=0
  while [ ! -e "$refused" ] && kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 480 ]; do
    sleep 0.5
    waited=$((waited + 1))
  done
  local unchanged=0 checked=0 other=0
  if [ -e "$refused" ]; then
    fingerprint "$db" | grep -v '\.jnl$' >"$work/while-full.txt"
    diff -u "$work/before.txt" "$work/while-full.txt" >"$work/diff.txt" && unchanged=1
    "$lossdb" check "$db" >"$work/check-while-full.txt" 2>&1 && checked=1
    "$lossdb" sql "$db" "INSERT INTO Verliezen (ID, OMSCHRIJVING, BEDRAG, AANGEVER) VALUES (3, 'Andere werkplek', 50, '1')" \
      >"$work/other-writer.txt" 2>&1 && other=1
  fi
  touch "$room"
  local status=0
  wait "$pid" || status=$?
  cat "$work/session.txt"
  [ -e "$refused" ] || fail "the session did not get as far as the refusal"
  [ "$unchanged" = 1 ] || { cat "$work/diff.txt" >&2; fail "a table file changed while the disk was full"; }
  [ "$checked" = 1 ] || { cat "$work/check-while-full.txt" >&2; fail "lossdb check failed while the disk was full"; }
  [ "$other" = 1 ] || { cat "$work/other-writer.txt" >&2; fail "another program could not add a line while the disk was full"; }
  [ "$status" -eq 0 ] || fail "the session went wrong"
}

# F12 with a typed line not yet posted, on a full disk: one Dutch message
# says so, the window stays open, and F12 once the disk has room stores the
# line and the total it makes.
case_full_disk_at_close() {
  make_household "$db"
  add_line "$db" 7 1 "Oud verlies" 100
  add window key:INSERT "type:Nieuw verlies" key:ENTER key:ENTER type:400 key:ENTER
  full_disk "signal:$(winpath "$work/schijf-vol")" key:F12 "dialog:de schijf is vol" no-dialog alive \
    shot:schijf-vol-afsluiten --room-- key:F12 exit
  expect_box_text "De wijzigingen in de tabel Verliezen.db konden niet worden opgeslagen: de schijf is vol"
  expect_host_output <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=500.00
P_Totalen.VERLIEZEN=<null>
EOF
  expect_pxlib "$db" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Oud verlies|100.00|1
Verliezen|3|3|Andere werkplek|50.00|1
Verliezen|4|7|Nieuw verlies|400.00|1
B_Totalen|1|3|100.00
B_Totalen|2|7|500.00
P_Totalen|1|7|
EOF
}

# The same while the user posts the line (Enter on its amount): the message,
# the line stays in the grid, and F12 once the disk has room stores it.
case_full_disk_at_post() {
  make_household "$db"
  add window key:INSERT "type:Verlies op volle schijf" key:ENTER key:ENTER type:400 key:ENTER
  full_disk "signal:$(winpath "$work/schijf-vol")" key:ENTER "dialog:de schijf is vol" no-dialog alive \
    --room-- key:F12 exit
  expect_box_text "De wijzigingen in de tabel Verliezen.db konden niet worden opgeslagen: de schijf is vol"
  expect_host_output <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=400.00
P_Totalen.VERLIEZEN=<null>
EOF
  expect_pxlib "$db" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|3|Andere werkplek|50.00|1
Verliezen|3|7|Verlies op volle schijf|400.00|1
B_Totalen|1|3|100.00
B_Totalen|2|7|400.00
P_Totalen|1|7|
EOF
}

# Two workstations on one belastingplichtige: A posts a line for 7 and
# leaves its window open; B opens 7 meanwhile, sees A's line, adds one of its
# own and closes, storing the total of both; then A closes, and its closing
# counts the lines again: both lines are kept and both hosts read the total
# of both.
case_two_workstations_one_belastingplichtige() {
  make_household "$db"
  two_workstations "${host_args[@]}"
  local both
  for both in "$work/b-host.out" "$work/a-host.out"; do
    expect_same "$(basename "$both")" "$both" <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=900.00
P_Totalen.VERLIEZEN=<null>
EOF
  done
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Verlies van A|700.00|1
Verliezen|3|7|Verlies van B|200.00|1
B_Totalen|1|3|100.00
B_Totalen|2|7|900.00
P_Totalen|1|7|
EOF
}

# Two calls in one load of the library: the second gets a fresh window on
# its first page with the first caption, and sees the first call's line.
case_two_calls() {
  make_household "$db"
  add window key:INSERT; line "Eerste aanroep" 1000; add key:F12
  add window "caption:Nog te verrekenen verliezen uit box I" key:INSERT; line "Tweede aanroep" 500
  add toolbar:4 banner:2 key:INSERT; line "Partner, tweede aanroep" 200
  drive "${steps[@]}" key:F12 exit -- "${host_args[@]}" --calls 2
  expect_host_output <<'EOF'
call 1
LastDeclarant=1
B_Totalen.VERLIEZEN=1000.00
P_Totalen.VERLIEZEN=<null>
call 2
LastDeclarant=2
B_Totalen.VERLIEZEN=1500.00
P_Totalen.VERLIEZEN=200.00
EOF
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Eerste aanroep|1000.00|1
Verliezen|3|7|Tweede aanroep|500.00|1
Verliezen|4|7|Partner, tweede aanroep|200.00|2
B_Totalen|1|3|100.00
B_Totalen|2|7|1500.00
P_Totalen|1|7|200.00
EOF
}

# The database server is down when the window opens: the window says so in
# Dutch with the reason, takes no edit, closes without a second message, and
# the server's tables are as they were once it is back. (Sessions on the
# server only.)
case_server_down_at_open() {
  [ "$store" = server ] || fail "a session on the server only (VZ_E2E_STORE=server)"
  make_household "$db"
  fingerprint "$tables" >"$work/before.txt"
  server_stop
  drive "dialog:Fout bij openen tabellen " window alive key:PGDN caption:Overzicht key:PGUP key:INSERT \
    no-dialog type:Vreemd key:ENTER key:ENTER type:12 key:ENTER no-dialog key:F12 exit -- "${host_args[@]}"
  server_start
  fingerprint "$tables" >"$work/after.txt"
  expect_same "the server's tables after the session" "$work/after.txt" <"$work/before.txt"
  expect_box_text "Verbinding met de ODBC-gegevensbron '$VZ_PG_DSN' mislukt"
  expect_no_secret_shown
}

# The server goes away while the window is open, after a line was posted
# (`take_away`: server_stop or server_freeze): the next line cannot be posted
# and the close is refused, each with a message, and the window stays open
# with what was typed. Once `bring_back` has run (server_start, server_thaw)
# a second F12 stores the second line and the total of both.
outage_during_call() {
  local take_away="$1" bring_back="$2"
  make_household "$db"
  local posted="$work/posted" gone="$work/gone" refused="$work/refused" back="$work/back"
  add window key:INSERT; line "Voor de storing" 700
  add "signal:$(winpath "$posted")" "wait-file:$(winpath "$gone")" front
  add "type:Tijdens de storing" key:ENTER key:ENTER type:300 key:ENTER key:ENTER "dialog:"
  add key:F12 "dialog:" alive "signal:$(winpath "$refused")" "wait-file:$(winpath "$back")" front
  add key:F12 exit
  drive_in_background "${steps[@]}" -- "${host_args[@]}"
  wait_for_file "$posted" || { finish_background; fail "the first line was not posted"; }
  "$take_away"
  touch "$gone"
  wait_for_file "$refused" || { "$bring_back"; finish_background; fail "the close was not refused with a message"; }
  "$bring_back"
  touch "$back"
  finish_background || fail "the session went wrong"
  expect_host_output <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=1000.00
P_Totalen.VERLIEZEN=<null>
EOF
}

# The server stops while the window is open, after a line was posted: the
# next line cannot be posted and the close is refused, each with a message,
# and the window stays open with what was typed. Once the server is back a
# second F12 stores the second line and the total of both. (Sessions on the
# server only.)
case_server_stopped_during_call() {
  [ "$store" = server ] || fail "a session on the server only (VZ_E2E_STORE=server)"
  outage_during_call server_stop server_start
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Voor de storing|700.00|1
Verliezen|3|7|Tijdens de storing|300.00|1
B_Totalen|1|3|100.00
B_Totalen|2|7|1000.00
P_Totalen|1|7|
EOF
  expect_no_secret_shown
}

# Two calls in one load on the server log in once: between the calls the
# library's connection waits, kept, beside the one of host.exe's own totals
# report, and the second call works on those same server processes.
# (Sessions on the server only.)
case_server_two_calls_one_login() {
  [ "$store" = server ] || fail "a session on the server only (VZ_E2E_STORE=server)"
  make_household "$db"
  local pause="$work/pause" posted="$work/posted" looked="$work/looked"
  add window key:INSERT; line "Eerste aanroep" 1000; add key:F12
  add window no-dialog key:INSERT; line "Tweede aanroep" 500
  add "signal:$(winpath "$posted")" "wait-file:$(winpath "$looked")" front no-dialog key:F12 exit
  drive_in_background "${steps[@]}" -- "${host_args[@]}" --calls 2 --pause-between-calls "$(winpath "$pause")"
  wait_for_file "$pause" || { finish_background; fail "host.exe did not pause after the first call"; }
  server_backends >"$work/between.txt"
  rm -f "$pause"
  wait_for_file "$posted" || { finish_background; fail "the second call's line was not posted"; }
  server_backends >"$work/during.txt"
  touch "$looked"
  finish_background || fail "the session went wrong"
  [ "$(wc -l <"$work/between.txt")" -eq 2 ] ||
    fail "between the calls the server served $(wc -l <"$work/between.txt") connections of ours, not the library's and host.exe's"
  expect_same "the server processes serving us in the second call" "$work/during.txt" <"$work/between.txt"
  expect_host_output <<'EOF'
call 1
LastDeclarant=1
B_Totalen.VERLIEZEN=1000.00
P_Totalen.VERLIEZEN=<null>
call 2
LastDeclarant=1
B_Totalen.VERLIEZEN=1500.00
P_Totalen.VERLIEZEN=<null>
EOF
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Eerste aanroep|1000.00|1
Verliezen|3|7|Tweede aanroep|500.00|1
B_Totalen|1|3|100.00
B_Totalen|2|7|1500.00
P_Totalen|1|7|
EOF
}

# The server restarts between two calls in one load: the connection kept
# from the first call is gone, and the second call logs in anew unseen,
# without a message, and stores its line and the total of both.
# (Sessions on the server only.)
case_server_restarted_between_calls() {
  [ "$store" = server ] || fail "a session on the server only (VZ_E2E_STORE=server)"
  make_household "$db"
  local pause="$work/pause"
  add window key:INSERT; line "Voor de herstart" 1000; add key:F12
  add window no-dialog key:INSERT; line "Na de herstart" 500; add no-dialog key:F12 exit
  drive_in_background "${steps[@]}" -- "${host_args[@]}" --calls 2 --pause-between-calls "$(winpath "$pause")"
  wait_for_file "$pause" || { finish_background; fail "host.exe did not pause after the first call"; }
  server_stop
  server_start
  rm -f "$pause"
  finish_background || fail "the session went wrong"
  expect_host_output <<'EOF'
call 1
LastDeclarant=1
B_Totalen.VERLIEZEN=1000.00
P_Totalen.VERLIEZEN=<null>
call 2
LastDeclarant=1
B_Totalen.VERLIEZEN=1500.00
P_Totalen.VERLIEZEN=<null>
EOF
  expect_pxlib "$tables" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Voor de herstart|1000.00|1
Verliezen|3|7|Na de herstart|500.00|1
B_Totalen|1|3|100.00
B_Totalen|2|7|1500.00
P_Totalen|1|7|
EOF
  expect_no_secret_shown
}

# The database server freezes: its processes are stopped (SIGSTOP), so it
# keeps its port and takes connections but answers nothing, as a server that
# hangs does. At the opening the window says "Fout bij openen tabellen" with
# the Dutch reason once the connect time-out has passed, takes no edit and
# changes nothing. (Sessions on the server only.)
case_server_frozen_at_open() {
  [ "$store" = server ] || fail "a session on the server only (VZ_E2E_STORE=server)"
  make_household "$db"
  fingerprint "$tables" >"$work/before.txt"
  server_freeze
  drive "dialog:Fout bij openen tabellen " window alive key:INSERT no-dialog key:F12 exit -- "${host_args[@]}"
  server_thaw
  fingerprint "$tables" >"$work/after.txt"
  expect_same "the server's tables after the session" "$work/after.txt" <"$work/before.txt"
  expect_box_text "Verbinding met de ODBC-gegevensbron '$VZ_PG_DSN' mislukt: de databaseserver is niet bereikbaar"
  expect_no_secret_shown
}

# The server freezes while the window is open, after a line was posted: the
# next line is refused once the statement time-out has passed, the close is
# refused too, each with a message, and the window keeps what was typed.
# Once the server is thawed a second F12 stores the line and the total of
# both. (Sessions on the server only.)
case_server_frozen_during_call() {
  [ "$store" = server ] || fail "a session on the server only (VZ_E2E_STORE=server)"
  outage_during_call server_freeze server_thaw
  # The line posted after the thaw may get the number after the one its
  # given-up attempt drew (the server rolled that attempt back, not its
  # numbering): N stands for its number.
  local dir
  dir="$(paradox_tables "$tables")" || exit 1
  "$pxcheck" "$dir" | sed 's/^Verliezen|[0-9]*|7|Tijdens de storing|/Verliezen|N|7|Tijdens de storing|/' \
    >"$work/pxlib.txt" || fail "pxlib cannot read the tables of $tables"
  expect_same "what pxlib reads" "$work/pxlib.txt" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Voor de storing|700.00|1
Verliezen|N|7|Tijdens de storing|300.00|1
B_Totalen|1|3|100.00
B_Totalen|2|7|1000.00
P_Totalen|1|7|
EOF
  expect_no_secret_shown
}

# server_freeze / server_thaw: the private cluster's processes stopped and
# let go on by their ids; a session that fails while the server is frozen
# thaws it on its way out, for the tests after it.
server_freeze() {
  trap '"$VZ_PG_CLUSTER" thaw >/dev/null 2>&1 || true' EXIT
  "$VZ_PG_CLUSTER" freeze || fail "the database server could not be frozen"
}
server_thaw() {
  "$VZ_PG_CLUSTER" thaw || fail "the database server could not be thawed"
  trap - EXIT
}

# server_stop / server_start: the private cluster, stopped by its process id
# and started again on the same port, so the data sources stay right. A
# session that fails while the server is stopped starts it again on its way
# out, for the tests after it.
server_stop() {
  trap '"$VZ_PG_CLUSTER" start >/dev/null 2>&1 || true' EXIT
  "$VZ_PG_CLUSTER" stop || fail "the database server did not stop"
}
server_start() {
  "$VZ_PG_CLUSTER" start >/dev/null || fail "the database server did not start again"
  trap - EXIT
}

# Neither a message box nor host.exe's output shows the password or a
# connection string.
expect_no_secret_shown() {
  local f secret
  secret="$(cut -d: -f5 "${PGPASSFILE:?}")"
  for f in "$work"/*.log "$work"/*.out; do
    [ -f "$f" ] || continue
    if grep -qiE 'PWD=|Password=|Servername=|DSN=' "$f" || grep -qF -- "$secret" "$f"; then
      fail "$(basename "$f") shows a password or a connection string"
    fi
  done
}

# A seeded random user: keys, descriptions, amounts, the waste bin and both
# declarant buttons, then F12. No message box may show up; afterwards only
# number 7's lines have changed, every line has an ID, and 7's stored totals
# equal its lines. VZ_E2E_RANDOM_SEED (default 1), VZ_E2E_RANDOM_STEPS
# (default 120) and VZ_E2E_RANDOM_SESSIONS (default 1, one seed after the
# other) give longer runs.
case_random_session() {
  local seed="${VZ_E2E_RANDOM_SEED:-1}" steps_per="${VZ_E2E_RANDOM_STEPS:-150}"
  local sessions="${VZ_E2E_RANDOM_SESSIONS:-1}" n
  for ((n = 0; n < sessions; n++)); do
    make_household "$db"
    add_line "$db" 7 1 "Verlies 2001" 1000
    add_line "$db" 7 1 "Verlies 2002" 250
    add_line "$db" 7 2 "Partnerverlies" 50
    add_line "$db" 5 1 "Verlies van nummer 5" 75
    "$lossdb" sql "$db" "UPDATE B_Totalen SET VERLIEZEN = 1250 WHERE ID = 7" >/dev/null
    "$lossdb" sql "$db" "UPDATE P_Totalen SET VERLIEZEN = 50 WHERE ID = 7" >/dev/null
    others "$db" >"$work/others-before.txt"
    echo "random session: seed $((seed + n)), $steps_per steps"
    drive window "random:$((seed + n)):$steps_per" key:F12 exit -- "${host_args[@]}"
    others "$db" >"$work/others-after.txt"
    expect_same "the rows of the other belastingplichtigen" "$work/others-after.txt" <"$work/others-before.txt"
    "$lossdb" dump "$db" Verliezen >"$work/dump-Verliezen.csv" || fail "lossdb dump Verliezen failed"
    awk -F, 'NR > 1 && $2 == "" { bad = 1 } END { exit bad }' "$work/dump-Verliezen.csv" \
      || fail "a loss line has no ID"
    expect_total_of_lines "$tables" B_Totalen 1
    expect_total_of_lines "$tables" P_Totalen 2
    expect_checked "$tables"
  done
}

# others DIR: every loss line and total row that is not number 7's.
others() {
  "$lossdb" dump "$1" Verliezen | awk -F, 'NR > 1 && $2 != "7"'
  "$lossdb" dump "$1" B_Totalen | awk -F, 'NR > 1 && $2 != "7" { print "B", $0 }'
  "$lossdb" dump "$1" P_Totalen | awk -F, 'NR > 1 && $2 != "7" { print "P", $0 }'
}

# expect_total_of_lines DIR TABLE AANGEVER: 7's VERLIEZEN in TABLE is the sum
# of 7's lines of that declarant.
expect_total_of_lines() {
  local dir="$1" table="$2" aangever="$3" sum total
  sum="$("$lossdb" dump "$dir" Verliezen | awk -F, -v a="$aangever" \
    'NR > 1 && $2 == "7" && $NF == a { s += $(NF - 1) } END { printf "%.2f", s }')"
  total="$("$lossdb" dump "$dir" "$table" | awk -F, 'NR > 1 && $2 == "7" { print $3 }')"
  [ "$total" = "$sum" ] || fail "$table holds $total for 7, its lines (AANGEVER $aangever) add up to $sum"
}

type "case_$case" >/dev/null 2>&1 || fail "no such case"
"case_$case"
# Whatever the session did, it left tables that our engine finds in order.
case "$case" in
  open_fails_*) ;;
  *) expect_checked "$tables" ;;
esac
echo "PASS [$case]"
