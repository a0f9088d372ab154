# Local SQL's tests, named once for both builds (natively sql_core_tests and
# sql_statement_tests, under Wine sql_core_win_test and
# sql_statement_win_test). The core tests need no table files; the
# statement tests run against real tables.
set(vz_sql_core_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/datum_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/parser_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/semantics_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/tokenizer_test.cc)
set(vz_sql_statement_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/read_field_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/quick_paths_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/statement_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/totals_statement_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/unkeyed_table_test.cc)
