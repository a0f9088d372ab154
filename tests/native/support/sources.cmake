# The portable support tests, named once for both builds: natively
# support_native_test, under Wine support_portable_win_test.
set(vz_support_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/format_settings_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/regional_formats_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/launch_paths_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/constants_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/currency_test.cc)
