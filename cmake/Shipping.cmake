# What the Windows build ships: Verliezen.dll, host.exe and lossdb.exe, each
# stripped, with its debug information in <file>.debug beside it, tied to it
# by a debug link (gdb and other debuggers find it there), and each with a
# version resource whose version is the project's.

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

# vz_add_version_resource(TARGET DESCRIPTION text)
# A VERSIONINFO resource with the project's version as file and product
# version, the description, and the file's own name as original file name.
function(vz_add_version_resource target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "SHARED_LIBRARY")
    set(VZ_FILE_NAME "${name}.dll")
    set(VZ_FILE_TYPE "VFT_DLL")
  else()
    set(VZ_FILE_NAME "${name}.exe")
    set(VZ_FILE_TYPE "VFT_APP")
  endif()
  set(VZ_FILE_DESCRIPTION "${ARG_DESCRIPTION}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# vz_static_cxx_runtime(TARGET)
# A native program links the C++ runtime (libstdc++, libgcc) into itself, as
# the Windows build's programs do: a short-lived process such as one lossdb
# command otherwise spends most of its start in the dynamic loader, binding
# the shared runtime's symbols. Left out under sanitizers, whose runtimes
# replace the allocator of the shared C++ runtime.
function(vz_static_cxx_runtime target)
  if(WIN32 OR VZ_SANITIZE)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()
