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
db="$work/db"
host_args=(--db "$(winpath "$db")" --id 7 --declarant 1 --rect 0 0 800 600)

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
  expect_dump "$db" Verliezen <<'EOF'
NR,ID,OMSCHRIJVING,BEDRAG,AANGEVER
1,3,Verlies van nummer 3,100.00,1
2,7,Verlies 2008,5000.00,1
EOF
  expect_dump "$db" B_Totalen <<'EOF'
NR,ID,VERLIEZEN
1,3,100.00
2,7,5000.00
EOF
  expect_pxlib "$db" <<'EOF'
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
  add toolbar:4 "caption:Nog te verrekenen verliezen uit Box I" key:INSERT; line "Verlies partner" 250
  add shot:verliezen-partner key:PGDN shot:overzicht-partner key:PGUP
  add toolbar:3 key:INSERT; line "Verlies 2003" 500
  drive "${steps[@]}" key:F12 exit -- "${host_args[@]}"
  expect_host_output <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=1500.00
P_Totalen.VERLIEZEN=250.00
EOF
  expect_pxlib "$db" <<'EOF'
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
  add window toolbar:4 key:INSERT; line "Verlies partner" 300
  drive "${steps[@]}" key:F12 exit -- "${host_args[@]}"
  expect_host_output <<'EOF'
LastDeclarant=2
B_Totalen.VERLIEZEN=0.00
P_Totalen.VERLIEZEN=300.00
EOF
  expect_pxlib "$db" <<'EOF'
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
  expect_pxlib "$db" <<'EOF'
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
  expect_dump "$db" Verliezen <<'EOF'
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
  expect_pxlib "$db" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|3|7|Verlies 2002|250.00|1
Verliezen|4|7|Partnerverlies|50.00|2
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
  expect_pxlib "$db" <<'EOF'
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
  "$pxcheck" "$db" >"$work/pxlib.txt" || fail "pxlib cannot read the tables"
  LC_ALL=C grep -q $'|Caf\xe9 \'t Hoekje, \x80-verlies|100.00|1$' "$work/pxlib.txt" \
    || { iconv -f cp1252 -t utf-8 "$work/pxlib.txt" >&2; fail "the description is not stored in Windows-1252"; }
  expect_dump "$db" B_Totalen <<'EOF'
NR,ID,VERLIEZEN
1,3,100.00
2,7,100.00
EOF
}

# Belastingplichtige 5 has no row in B_Totalen: after the call it has
# exactly one, holding the total; the rows of 3 and 7 are as they were.
case_no_totals_row() {
  make_household "$db"
  host_args=(--db "$(winpath "$db")" --id 5 --declarant 1 --rect 0 0 800 600)
  add window key:INSERT; line "Verlies 2006" 300
  drive "${steps[@]}" key:F12 exit -- "${host_args[@]}"
  expect_host_output <<'EOF'
LastDeclarant=1
B_Totalen.VERLIEZEN=300.00
P_Totalen.VERLIEZEN=<none>
EOF
  "$pxcheck" "$db" >"$work/pxlib.txt" || fail "pxlib cannot read the tables"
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

# The tables cannot be opened: the window says so, stays usable (the pages
# still change) but takes no edit, closes with Alt+F4 or F12 without a
# second message, and nothing is written.
case_open_fails_missing_directory() {
  drive "dialog:Fout bij openen tabellen " window alive key:PGDN caption:Overzicht key:PGUP \
    "caption:Nog te verrekenen verliezen uit Box I" key:INSERT type:Vreemd key:ENTER no-dialog \
    key:alt+F4 exit -- "${host_args[@]}"
  [ ! -e "$db" ] || fail "the session created $db"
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
}

# Two calls in one load of the library: the second gets a fresh window on
# its first page with the first caption, and sees the first call's line.
case_two_calls() {
  make_household "$db"
  add window key:INSERT; line "Eerste aanroep" 1000; add key:F12
  add window "caption:Nog te verrekenen verliezen uit box I" key:INSERT; line "Tweede aanroep" 500
  add toolbar:4 key:INSERT; line "Partner, tweede aanroep" 200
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
  expect_pxlib "$db" <<'EOF'
Verliezen|1|3|Verlies van nummer 3|100.00|1
Verliezen|2|7|Eerste aanroep|1000.00|1
Verliezen|3|7|Tweede aanroep|500.00|1
Verliezen|4|7|Partner, tweede aanroep|200.00|2
B_Totalen|1|3|100.00
B_Totalen|2|7|1500.00
P_Totalen|1|7|200.00
EOF
}

type "case_$case" >/dev/null 2>&1 || fail "no such case"
"case_$case"
# Whatever the session did, it left tables that our engine finds in order.
case "$case" in
  open_fails_*) ;;
  *) expect_checked "$db" ;;
esac
echo "PASS [$case]"
