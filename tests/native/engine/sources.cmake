# The engine's tests, named once for both builds: the native build runs them
# as engine_tests, the Windows build under Wine as engine_win_test
# (tests/win/portable). The temporary-directory helper is shared with the
# durability tests.
set(vz_engine_test_support_sources
  ${CMAKE_CURRENT_LIST_DIR}/temp_dir.cc)
set(vz_engine_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/table_basics_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/index_model_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/damaged_files_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/field_kinds_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/dbi_alias_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/table_levels_test.cc)
