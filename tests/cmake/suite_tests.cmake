# Run by ctest before it runs anything (a test include file): registers one test per test suite of
# a test program, which runs that suite's cases in one process. The list is made again whenever the
# program, this script or the settings (`conf`) are newer than it.
#
# Set by the including file: bin (the program), out (the generated list), conf (the including file
# itself), workdir, env (one VAR=value), limit (seconds a case may take), isolated (suites whose
# every case runs in a process of its own), each (ON: every case of every suite does), wrap (a
# command list the program runs under, may be empty: scripts/xserver.sh run, which gives it a
# headless server of its own), processors (PREFIX=N pairs: a case whose full name starts with
# PREFIX takes N of ctest's -j slots; the first that matches counts).
#
# A program whose cases all skipped ends with status 77 (tests/test_main.cpp): ctest shows the
# entry as skipped, never as passed.
#
# Starting a test program costs about a second on a small machine (the sanitizers' start-up and
# exit scan, a hundred shared libraries) and a renderer's start several more: a process per suite
# instead of per case saves most of that.
cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW)
if(NOT EXISTS "${out}" OR "${bin}" IS_NEWER_THAN "${out}" OR "${conf}" IS_NEWER_THAN "${out}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${out}")
  execute_process(COMMAND "${bin}" --gtest_list_tests
    WORKING_DIRECTORY "${workdir}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_err RESULT_VARIABLE rc TIMEOUT 120)
  if(NOT rc EQUAL 0)
    # A program that cannot list its cases shows as one failing test instead of none.
    file(WRITE "${out}" "add_test([=[${bin}_cannot_list]=] \"${bin}\" --gtest_list_tests)\n")
    include("${out}")
    cmake_policy(POP)
    return()
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  set(suites "")
  foreach(line IN LISTS lines)
    # Comments after a name hold the type or value of a typed or parameterised case.
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      string(MAKE_C_IDENTIFIER "${suite}" key)
      list(APPEND suites "${suite}")
      set(cases_${key} "")
    elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
      list(APPEND cases_${key} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(text "")
  set(props "WORKING_DIRECTORY \"${workdir}\" ENVIRONMENT [==[${env}]==] SKIP_RETURN_CODE 77")
  # Whole programs take minutes each: ctest starts them first (until its own record of test times
  # orders the runs), so that they run beside the short tests instead of after them.
  set(cost "")
  if(each)
    set(cost " COST 1000")
  endif()
  set(command "")
  foreach(word IN LISTS wrap)
    string(APPEND command "[==[${word}]==] ")
  endforeach()
  string(APPEND command "\"${bin}\"")
  foreach(suite IN LISTS suites)
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(LENGTH cases_${key} n)
    if(each OR suite IN_LIST isolated)
      foreach(case IN LISTS cases_${key})
        set(slots "")
        foreach(pair IN LISTS processors)
          if(pair MATCHES "^([^=]+)=([0-9]+)$")
            string(FIND "${suite}.${case}" "${CMAKE_MATCH_1}" at)
            if(at EQUAL 0)
              set(slots " PROCESSORS ${CMAKE_MATCH_2}")
              break()
            endif()
          endif()
        endforeach()
        string(APPEND text "add_test([=[${suite}.${case}]=] ${command} [==[--gtest_filter=${suite}.${case}]==] --gtest_also_run_disabled_tests)\n")
        string(APPEND text "set_tests_properties([=[${suite}.${case}]=] PROPERTIES ${props} TIMEOUT ${limit}${cost}${slots})\n")
      endforeach()
    else()
      # A whole suite may take each case's limit, up to half an hour.
      math(EXPR t "${limit} * ${n}")
      if(t GREATER 1800)
        set(t 1800)
      endif()
      string(APPEND text "add_test([=[${suite}]=] ${command} [==[--gtest_filter=${suite}.*]==] --gtest_also_run_disabled_tests)\n")
      string(APPEND text "set_tests_properties([=[${suite}]=] PROPERTIES ${props} TIMEOUT ${t})\n")
    endif()
  endforeach()
  file(WRITE "${out}" "${text}")
endif()
include("${out}")
cmake_policy(POP)
