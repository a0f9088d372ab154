# The data-access components' tests, named once for both builds (natively
# data_*_test, under Wine data_*_win_test). The table and query tests share
# the test database and the event recorder.
set(vz_data_component_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/component_test.cc)
set(vz_data_table_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/dataset_events_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/table_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/field_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/data_source_test.cc)
set(vz_data_query_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/query_test.cc)
set(vz_data_test_support_sources
  ${CMAKE_CURRENT_LIST_DIR}/test_db.cc
  ${CMAKE_CURRENT_LIST_DIR}/recorder.cc)
