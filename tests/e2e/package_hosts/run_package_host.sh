#!/usr/bin/env bash
# Hosts built with compilers nobody on this project wrote, run against the
# package as a host developer gets it: run_package_host.sh CASE unpacks
# verliezen-<version>-win32.zip, checks that its DLL is byte for byte the one
# the other tests ran, builds a host from the package's unit or header, and
# lets vz_e2e_driver.exe type loss lines into the real window with real keys.
# The tables are checked afterwards as in the other sessions. Exit 0 passed,
# 1 failed, 77 skipped (the display or the native build is missing).
#   pascal_static   Free Pascal, Verliezen.pas's static import, two calls
#   pascal_dynamic  Free Pascal, LoadLibrary/GetProcAddress/FreeLibrary per
#                   call, two calls, the library unloaded after each
#   pascal_dynamic_server  the same with the tables on the database server
#                   (VZ_E2E_STORE=server): each unload closes the library's
#                   connection, so none is left behind per call
#   c_example       include/verliezen_example.c with the mingw import
#                   library; also built as C++ and linked by lld against the
#                   MSVC-style import library
set -euo pipefail
case="${1:?usage: run_package_host.sh CASE}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
sessions="$here/../sessions"
source "$sessions/session_lib.sh"
source "$sessions/fixture.sh"

zip="${VZ_PACKAGE_ZIP:?}"
fpc="${VZ_FPC_WIN32:?}"

require_programs
new_workdir
[ -f "$zip" ] || fail "$zip is not built"

cmake -E chdir "$work" cmake -E tar xf "$zip" || fail "cannot unpack $zip"
package="$work/$(basename "$zip" .zip)"
for f in Verliezen.dll Verliezen.dll.debug host.exe lossdb.exe README.txt include/verliezen.h \
  include/Verliezen.pas include/verliezen_example.c lib/libverliezen.dll.a lib/verliezen.lib lib/verliezen.def; do
  [ -f "$package/$f" ] || fail "the package lacks $f"
done
cmp -s "$package/Verliezen.dll" "$bin/Verliezen.dll" || fail "the package's Verliezen.dll is not the tested one"

db="$work/db"
make_household "$db"

steps=()
add() { steps+=("$@"); }
line() { steps+=("type:$1" key:ENTER key:ENTER "type:$2" key:ENTER key:ENTER); }

# build_pascal_host static|dynamic: the Pascal host beside the package's DLL,
# built with the cross compiler that scripts/setup makes.
build_pascal_host() {
  local defines=(-dSTATIC_CALL)
  [ "$1" = dynamic ] && defines=(-dDYNAMIC_CALL -dVERLIEZEN_DYNAMIC_ONLY)
  [ -x "$fpc/ppcross386" ] || fail "$fpc/ppcross386 is missing; scripts/setup builds it"
  mkdir -p "$work/units"
  "$fpc/ppcross386" -Twin32 -Pi386 -O2 -n -vew -Fu"$fpc/units" -Fu"$package/include" -FU"$work/units" \
    "${defines[@]}" -o"$package/pascal_host.exe" "$here/pascal_host.pas" >"$work/fpc.log" 2>&1 ||
    { cat "$work/fpc.log" >&2; fail "Free Pascal could not build the host"; }
  host_program="$package/pascal_host.exe"
}

# kept_report CALL LASTDECLARANT: the Pascal host's lines for a call that
# kept the whole contract.
kept_report() {
  printf '%s\n' "call $1" "LastDeclarant=$2" "registers ok" "stack ok" "control word ok" "rectangle ok"
}

# Two calls for belastingplichtige 7: a line typed in each, the second call
# also on the partner's side after a switch, so LastDeclarant is 1, then 2.
two_calls() {
  add window key:INSERT; line "$1 eerste aanroep" 1000; add key:F12
  add window key:INSERT; line "$1 tweede aanroep" 500
  add toolbar:4 key:INSERT; line "$1 partner" 200; add key:F12 exit
}

expect_two_calls_stored() {
  printf '%s\n' \
    "Verliezen|1|3|Verlies van nummer 3|100.00|1" \
    "Verliezen|2|7|$1 eerste aanroep|1000.00|1" \
    "Verliezen|3|7|$1 tweede aanroep|500.00|1" \
    "Verliezen|4|7|$1 partner|200.00|2" \
    "B_Totalen|1|3|100.00" \
    "B_Totalen|2|7|1500.00" \
    "P_Totalen|1|7|200.00" | expect_pxlib "$(session_tables "$db")"
}

case_pascal_static() {
  build_pascal_host static
  two_calls Pascal
  drive "${steps[@]}" -- "$(winpath "$db")" 7 1 2
  { kept_report 1 1; kept_report 2 2; } | expect_host_output
  expect_two_calls_stored Pascal
}

case_pascal_dynamic() {
  build_pascal_host dynamic
  two_calls Pascal
  drive "${steps[@]}" -- "$(winpath "$db")" 7 1 2
  {
    echo "not loaded at start ok"
    kept_report 1 1
    printf '%s\n' "FreeLibrary ok" "unloaded ok"
    kept_report 2 2
    printf '%s\n' "FreeLibrary ok" "unloaded ok"
  } | expect_host_output
  expect_two_calls_stored Pascal
}

case_pascal_dynamic_server() {
  [ "$store" = server ] || fail "a session on the server only (VZ_E2E_STORE=server)"
  build_pascal_host dynamic
  local posted="$work/posted" looked="$work/looked"
  add window key:INSERT; line "Pascal eerste aanroep" 1000; add key:F12
  add window key:INSERT; line "Pascal tweede aanroep" 500
  add "signal:$(winpath "$posted")" "wait-file:$(winpath "$looked")" front
  add toolbar:4 key:INSERT; line "Pascal partner" 200; add key:F12 exit
  drive_in_background "${steps[@]}" -- "$(host_place "$db")" 7 1 2
  wait_for_file "$posted" || { finish_background; fail "the second call's line was not posted"; }
  # The first load's connection went with its FreeLibrary: the second
  # load's is the only one.
  server_backends >"$work/during.txt"
  touch "$looked"
  finish_background || fail "the session went wrong"
  [ "$(wc -l <"$work/during.txt")" -eq 1 ] ||
    fail "in the second load the server served $(wc -l <"$work/during.txt") connections of ours, not one"
  {
    echo "not loaded at start ok"
    kept_report 1 1
    printf '%s\n' "FreeLibrary ok" "unloaded ok"
    kept_report 2 2
    printf '%s\n' "FreeLibrary ok" "unloaded ok"
  } | expect_host_output
  expect_two_calls_stored Pascal
}

case_c_example() {
  i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -Werror -O2 -I"$package/include" \
    "$package/include/verliezen_example.c" -L"$package/lib" -lverliezen -o "$package/verliezen_example.exe" ||
    fail "the C example does not build with the mingw import library"
  i686-w64-mingw32-g++ -x c++ -std=c++20 -Wall -Wextra -Werror -O2 -fuse-ld=lld -I"$package/include" \
    "$package/include/verliezen_example.c" -x none "$package/lib/verliezen.lib" -o "$work/verliezen_example_lld.exe" ||
    fail "the example does not build as C++ linked by lld against verliezen.lib"
  # objdump's output goes to a file first: with pipefail, a grep -q that
  # stops reading at its match can end objdump with SIGPIPE and fail the pipe.
  i686-w64-mingw32-objdump -p "$work/verliezen_example_lld.exe" >"$work/verliezen_example_lld.imports" ||
    fail "objdump cannot read the lld-linked example"
  grep -q "DLL Name: Verliezen.dll" "$work/verliezen_example_lld.imports" ||
    fail "the lld-linked example does not import Verliezen.dll"
  # The example takes the alias from the registry, as a host leaves it.
  wine reg add 'HKCU\Software\Zentra\Database\Aliases' /v ZENTRA09 /t REG_SZ /d "$(winpath "$db")" /f \
    >/dev/null 2>&1 || fail "cannot register the alias"
  host_program="$package/verliezen_example.exe"
  add window key:INSERT; line "C geladen" 300; add key:F12
  add window key:INSERT; line "C gekoppeld" 40; add key:F12 exit
  drive "${steps[@]}" -- 7 1
  printf '%s\n' "loaded: LastDeclarant=1" "imported: LastDeclarant=1" | expect_host_output
  printf '%s\n' \
    "Verliezen|1|3|Verlies van nummer 3|100.00|1" \
    "Verliezen|2|7|C geladen|300.00|1" \
    "Verliezen|3|7|C gekoppeld|40.00|1" \
    "B_Totalen|1|3|100.00" \
    "B_Totalen|2|7|340.00" \
    "P_Totalen|1|7|" | expect_pxlib "$db"
}

type "case_$case" >/dev/null 2>&1 || fail "no such case"
"case_$case"
expect_checked "$(session_tables "$db")"
echo "PASS [$case]"
