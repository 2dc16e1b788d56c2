# Fails when PROGRAM carries a test seam: a function named ...ForTest (platform/test_seam.h; the
# test support's ResetGameForTest is one), which only the test programs may link. The program is
# judged by the symbols sought, whatever the size of its listing (a plain build's small programs
# list few): its own `main` must be found, or the listing cannot be trusted (a stripped program),
# and no seam may be.
#   cmake -DPROGRAM=<path> -P no_test_seams.cmake
execute_process(COMMAND nm -C ${PROGRAM} OUTPUT_VARIABLE syms ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm could not read ${PROGRAM}: ${err}")
endif()
if(NOT syms MATCHES "(^|\n)[0-9a-fA-F]* *T main\n")
  message(FATAL_ERROR "${PROGRAM}: its main is not among its symbols, so they cannot be judged ${err}")
endif()
string(REGEX MATCHALL "[^\n]*[A-Za-z0-9_]ForTest([^A-Za-z0-9_\n][^\n]*)?(\n|$)" seams "${syms}")
if(seams)
  list(LENGTH seams n)
  list(JOIN seams "" text)
  message(FATAL_ERROR "${PROGRAM} carries ${n} test seams:\n${text}")
endif()
message(STATUS "${PROGRAM}: no test seams")
