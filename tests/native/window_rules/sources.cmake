# The window rules' tests, named once for both builds: natively
# window_rules_native_test, under Wine window_rules_win_test.
set(vz_window_rules_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/layout_rules_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/amount_filter_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/state_texts_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/input_recovery_rules_test.cc)
