# Fails unless LIBRARY exports exactly the functions in EXPORTS (a list):
# everything else of the library stays hidden behind its C interface.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [TtWwDdBbRrVviu] [^\n]+" lines "${out}")
set(found "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")
  # Symbols the toolchain adds to every shared object, and the standard
  # library's template instances (weak, default visibility by its headers);
  # anything of our own namespace still counts.
  if(name MATCHES "^(_init|_fini|__bss_start|_edata|_end)$" OR name MATCHES "^_ITM_" OR name MATCHES "^__")
    continue()
  endif()
  if(name MATCHES "^_Z" AND NOT name MATCHES "4k71q")
    continue()
  endif()
  list(APPEND found ${name})
endforeach()
list(SORT found)
set(expected ${EXPORTS})
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${LIBRARY} exports\n  ${found}\nexpected\n  ${expected}")
endif()
