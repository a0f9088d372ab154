# vz_add_gtest(NAME SOURCES... LIBS libs...)
# Builds one GoogleTest executable and registers it with CTest. In the Windows
# build the executable runs under Wine through CMAKE_CROSSCOMPILING_EMULATOR
# (scripts/wine-run), and every such test holds the resource lock
# "wine_desktop": the tests share one Wine desktop, its foreground window and
# keyboard focus, and the current user's registry (the alias), so they run one
# at a time while native tests still run in parallel. Tests added with a plain
# add_test that drive windows or the registry should take the same lock.
# NO_DESKTOP_LOCK leaves the lock off for a test that opens no window and
# touches neither input nor the registry, so it runs beside the others.
if(WIN32)
  if(NOT TARGET gtest)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
  set(VZ_GTEST_LIBS gtest gtest_main gmock)
else()
  find_package(GTest REQUIRED)
  set(VZ_GTEST_LIBS GTest::gtest GTest::gtest_main GTest::gmock)
endif()

# A test that runs longer than this has hung; CTest ends it. Tests that drive
# windows under Wine take minutes, so theirs is longer.
if(WIN32)
  set(VZ_TEST_TIMEOUT 600)
else()
  set(VZ_TEST_TIMEOUT 300)
endif()

function(vz_add_gtest name)
  cmake_parse_arguments(ARG "NO_DESKTOP_LOCK" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${VZ_GTEST_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${VZ_TEST_TIMEOUT})
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
    if(NOT ARG_NO_DESKTOP_LOCK)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_desktop)
    endif()
  endif()
endfunction()
