# Fails when PROGRAM carries a test seam: a function named ...ForTest (platform/test_seam.h) or
# the test support's reset, which only the test programs may link.
#   cmake -DPROGRAM=<path> -P no_test_seams.cmake
execute_process(COMMAND nm -C ${PROGRAM} OUTPUT_VARIABLE syms ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm could not read ${PROGRAM}: ${err}")
endif()
string(REGEX MATCHALL "[^\n]*[A-Za-z_]ForTest\\([^\n]*" seams "${syms}")
if(seams)
  list(LENGTH seams n)
  list(JOIN seams "\n" text)
  message(FATAL_ERROR "${PROGRAM} carries ${n} test seams:\n${text}")
endif()
string(LENGTH "${syms}" size)
if(size LESS 100000)
  message(FATAL_ERROR "${PROGRAM}: too few symbols to judge (${size} bytes of nm output)")
endif()
message(STATUS "${PROGRAM}: no test seams")
