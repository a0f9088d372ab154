# The loss store's tests, named once for both builds: natively
# store_native_test, under Wine store_win_test. The fixture is shared by
# every store test.
set(vz_store_test_support_sources
  ${CMAKE_CURRENT_LIST_DIR}/store_fixture.cc)
set(vz_store_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/data_module_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/declarant_view_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/engine_messages_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/failed_save_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/totals_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/view_reads_test.cc)
# Native only: it reads the tables through pxlib, a Linux library here.
set(vz_store_pxlib_peer_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/host_reads_totals_test.cc)
