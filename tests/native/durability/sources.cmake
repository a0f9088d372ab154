# The durability tests, named once for both builds. The journal and lock-file
# tests run natively (durability_tests) and under Wine (durability_win_test,
# tests/win/portable), where the DLL keeps its saves whole; so does the walk
# of failing I/O calls over every save path (a sample of it under Wine).
set(vz_durability_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/fault_walk_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/journal_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/work_timing_test.cc)
# What the writers of the crash and sharing tests do, and the checks of the
# table afterwards; the Windows crash and sharing tests (tests/win/durability)
# run them in worker processes started without fork.
set(vz_durability_test_support_sources
  ${CMAKE_CURRENT_LIST_DIR}/loss_model.cc
  ${CMAKE_CURRENT_LIST_DIR}/sharing_work.cc)
# Native only: they kill and start child processes with fork.
set(vz_durability_native_only_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/child_process.cc
  ${CMAKE_CURRENT_LIST_DIR}/crash_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/sharing_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/server_sharing_test.cc)
