# Every program that opens the game's display ends in order on SIGINT, SIGTERM and SIGHUP: its own
# loops read the stop flag (platform::StopSignal, or benchstop::Stopped in a benchmark). A program
# must read it when it installs the stop handlers (InstallStopSignals, or through RacerOpenDisplay or
# the benchmarks' gamebench::StartGame), since the signals' own ending is then gone; and when it
# opens a display and starts programs of its own, since that ending would leave them running. A
# program that does neither (a viewer of its own) keeps the signals' own ending, which ends it at
# once.
# A program is one benchmark source (bench/*.cpp, with the benchmark headers it includes) or one
# tool's folder (tools/NAME/); the flag must be read in the program's own sources.
#
#   cmake -DSOURCE_DIR=<source tree> -P stop_flag_readers.cmake
# Names each program that does not read the flag, by file and by what made it need to; fails when
# there is one.
cmake_policy(SET CMP0057 NEW)

# The text of `file` without comments and string contents.
function(code_of file out)
  file(READ ${file} text)
  string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(installs "InstallStopSignals *\\(|RacerOpenDisplay *\\(|StartGame *\\(|StartOnSampleTree *\\(")
set(opens "XOpenDisplay *\\(|glutInit *\\(|OpenGameDisplay *\\(|RacerOpenDisplay *\\(|StartGame *\\(|StartOnSampleTree *\\(")
set(starts "RunningProgram|RunProgram *\\(|fork *\\(|posix_spawn|popen *\\(|system *\\(|exec[lv]p? *\\(")
set(reads "StopSignal *\\( *\\)|Stopped *\\(")

# Judges one program: `own` its sources, `with` what else it brings in (headers of the benchmarks).
set(found "")
function(judge name own with)
  set(own_code "")
  foreach(f ${own})
    code_of(${f} c)
    string(APPEND own_code "${c}\n")
  endforeach()
  set(all_code "${own_code}")
  foreach(f ${with})
    code_of(${f} c)
    string(APPEND all_code "${c}\n")
  endforeach()
  set(why "")
  if(all_code MATCHES "(${installs})")
    string(REGEX REPLACE " *\\($" "" how "${CMAKE_MATCH_1}")
    set(why "installs the stop handlers (${how})")
  else()
    string(REGEX MATCH "${opens}" open "${all_code}")
    string(REGEX MATCH "${starts}" start "${all_code}")
    if(open AND start)
      string(REGEX REPLACE " *\\($" "" open "${open}")
      string(REGEX REPLACE " *\\($" "" start "${start}")
      set(why "opens a display (${open}) and starts programs (${start})")
    endif()
  endif()
  if(why AND NOT own_code MATCHES "${reads}")
    set(found "${found}  ${name}: ${why}, but reads no stop flag\n" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB benches ${SOURCE_DIR}/bench/*.cpp)
foreach(src ${benches})
  file(READ ${src} text)
  # The benchmark headers it includes, and theirs (bench_stop.h reads the flag for its callers,
  # which must still call it themselves).
  set(headers "")
  set(queue "${text}")
  while(queue)
    string(REGEX MATCHALL "#include \"bench/[a-z_]+\\.h\"" incs "${queue}")
    set(queue "")
    foreach(inc ${incs})
      string(REGEX REPLACE "#include \"(bench/[a-z_]+\\.h)\"" "${SOURCE_DIR}/\\1" h "${inc}")
      if(NOT h IN_LIST headers AND EXISTS ${h})
        list(APPEND headers ${h})
        file(READ ${h} t)
        string(APPEND queue "${t}\n")
      endif()
    endforeach()
  endwhile()
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${src})
  judge(${rel} "${src}" "${headers}")
endforeach()

file(GLOB tools LIST_DIRECTORIES true ${SOURCE_DIR}/tools/*)
foreach(dir ${tools})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  file(GLOB_RECURSE srcs ${dir}/*.cpp ${dir}/*.h)
  if(NOT srcs)
    continue()
  endif()
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${dir})
  judge(${rel}/ "${srcs}" "")
endforeach()

if(found)
  message(FATAL_ERROR "programs that open the game's display and do not end in order on SIGINT, SIGTERM and SIGHUP:\n${found}")
endif()
message(STATUS "every program that opens the game's display and takes over its stop reads the stop flag")
