# The engine on a database server through ODBC, named once for both builds:
# natively server_tests, under Wine server_win_test (tests/win/portable).
set(vz_server_test_support_sources
  ${CMAKE_CURRENT_LIST_DIR}/server_fixture.cc)
set(vz_server_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/server_engine_test.cc)
