# Native builds may run the tests under sanitizers:
#   cmake -S . -B build/asan -DVZ_SANITIZE=address,undefined
# The value goes to -fsanitize= for every target; the Windows build ignores it.
set(VZ_SANITIZE "" CACHE STRING "Sanitizers for the native build, e.g. address,undefined")
if(VZ_SANITIZE AND NOT WIN32)
  add_compile_options(-fsanitize=${VZ_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VZ_SANITIZE})
endif()
