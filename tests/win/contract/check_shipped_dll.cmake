# Checks the shipped Verliezen.dll with objdump: it imports only DLLs that
cmake_minimum_required(VERSION 3.20)
# every Windows has (its C and C++ runtimes and winpthread are linked in) and
# exports exactly GetVerliezen, at ordinal 1.
# Usage: cmake -DOBJDUMP=... -DDLL=... -P check_shipped_dll.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump -p ${DLL} failed (${rc})")
endif()

set(system_dlls kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll comctl32.dll
    comdlg32.dll ole32.dll oleaut32.dll msvcrt.dll shlwapi.dll uxtheme.dll winmm.dll
    version.dll imm32.dll)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "${DLL}: no import table found")
endif()
foreach(line IN LISTS imports)
  string(REPLACE "DLL Name: " "" name "${line}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" lower)
  if(NOT lower IN_LIST system_dlls)
    message(FATAL_ERROR "${DLL} imports ${name}, which is not a system DLL")
  endif()
endforeach()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[^\n]*\n)*)" table "${dump}")
set(names "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" exports "${names}")
list(LENGTH exports count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${DLL} must export exactly one name, found: ${exports}")
endif()
if(NOT exports MATCHES "GetVerliezen$")
  message(FATAL_ERROR "${DLL} exports ${exports} instead of GetVerliezen")
endif()
if(NOT dump MATCHES "Ordinal Base[ \t]+1")
  message(FATAL_ERROR "${DLL}: export ordinals do not start at 1")
endif()
