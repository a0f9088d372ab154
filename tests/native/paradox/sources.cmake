# The paradox layer's tests, named once for both builds: the native build
# runs them as paradox_tests, the Windows build under Wine as
# paradox_win_test (tests/win/portable).
set(vz_paradox_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/field_codec_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_header_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/key_layout_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/record_file_test.cc)
