# What the Windows build ships: Verliezen.dll, host.exe and lossdb.exe, each
# stripped, with its debug information in <file>.debug beside it, tied to it
# by a debug link (gdb and other debuggers find it there).

# vz_split_debug_info(TARGET)
# After every link the target's debug information goes to <file>.debug, the
# file itself is stripped of symbols and debug sections and gets a
# .gnu_debuglink naming the .debug file.
function(vz_split_debug_info target)
  if(NOT WIN32 OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
            $<TARGET_FILE:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Moving the debug information of $<TARGET_FILE_NAME:${target}> to its .debug file"
    VERBATIM)
endfunction()
