# The small databases the sessions start from, made with lossdb create and
# lossdb sql in a directory (and copied to the server for a session there,
# see publish_fixture). Source it after session_lib.sh.

# make_household DIR: seven belastingplichtigen; number 7, Dhr. A. Jansen,
# has a fiscal partner ("J") and totals rows in both tables; number 3 has a
# loss line of its own that no session of number 7 may touch; number 5 has
# no partner.
make_household() {
  local dir="$1" i
  rm -rf "$dir"
  mkdir -p "$dir"
  "$lossdb" create "$dir" >/dev/null
  for i in 1 2 3 4 5 6 7; do
    local partner="N" name="Dhr. Nummer $i" pname=""
    [ "$i" -eq 7 ] && { partner="J"; name="Dhr. A. Jansen"; pname="Mevr. B. Jansen"; }
    "$lossdb" sql "$dir" "INSERT INTO Belplichtige (CORRESP_NAAM, P_NAAM, FISCAAL_PARTNER) VALUES ('$name', '$pname', '$partner')" >/dev/null
  done
  "$lossdb" sql "$dir" "INSERT INTO Verliezen (ID, OMSCHRIJVING, BEDRAG, AANGEVER) VALUES (3, 'Verlies van nummer 3', 100, '1')" >/dev/null
  for i in 3 7; do
    "$lossdb" sql "$dir" "INSERT INTO B_Totalen (ID, VERLIEZEN) VALUES ($i, 0)" >/dev/null
  done
  "$lossdb" sql "$dir" "UPDATE B_Totalen SET VERLIEZEN = 100 WHERE ID = 3" >/dev/null
  "$lossdb" sql "$dir" "INSERT INTO P_Totalen (ID) VALUES (7)" >/dev/null
  publish_fixture "$dir"
}

# add_line DIR ID AANGEVER OMSCHRIJVING BEDRAG: a stored loss line.
add_line() {
  "$lossdb" sql "$1" "INSERT INTO Verliezen (ID, OMSCHRIJVING, BEDRAG, AANGEVER) VALUES ($2, '$4', $5, '$3')" >/dev/null
  publish_fixture "$1"
}
