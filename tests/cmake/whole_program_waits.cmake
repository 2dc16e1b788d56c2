# Every wait of a whole-program test (tests/e2e/) follows the whole-program bound: its limit is what
# is left of the bound (testsupport::WholeProgramTimeLeftMs()), never a figure of its own, which a
# loaded machine outlasts while the bound still has time (a first boot waited 900 s for its title
# and failed at 1,102 s, well inside the 1,800 s the test may take).
#
#   cmake -DDIR=<tests/e2e> -P whole_program_waits.cmake
# Names each wait with a figure of its own, by file and text; fails when there is one.
file(GLOB_RECURSE files ${DIR}/*.cpp ${DIR}/*.h)
set(found "")
foreach(f ${files})
  file(READ ${f} text)
  # Texts are not code (input scripts hold frame numbers); brackets would group list items.
  string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REGEX MATCHALL "(WaitForOutput|\\.Wait|RunProgram|FeedNextReader|WaitForCount|AwaitFramePicture)\\([^;]*"
    calls "${text}")
  # Deadlines and limits of the test's own: a clock plus a figure, a time limit set to one.
  string(REGEX MATCHALL "now\\(\\) *[-+<] *std::chrono::[a-z]+\\([0-9]+\\)|< *std::chrono::[a-z]+\\([0-9]+\\)|time_limit_[a-z]+ *= *[0-9]+"
    deadlines "${text}")
  file(RELATIVE_PATH rel ${DIR} ${f})
  foreach(c ${calls})
    string(REGEX REPLACE "[ \n]+" " " c "${c}")
    if(c MATCHES "\\) (const )?{")
      continue()  # the definition of a helper that waits
    endif()
    # A picture's wait takes what is left of the bound unless told a figure; a program's end may be
    # taken at once (0: it is killed).
    if(c MATCHES "^AwaitFramePicture" AND NOT c MATCHES "[^A-Za-z_0-9.][0-9]")
      continue()
    endif()
    if(NOT c MATCHES "WholeProgramTimeLeftMs\\(\\)" AND NOT c MATCHES "^\\.Wait\\(0\\)")
      string(APPEND found "  ${rel}: ${c}\n")
    endif()
  endforeach()
  foreach(d ${deadlines})
    string(APPEND found "  ${rel}: ${d}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "waits with a limit of their own instead of what is left of the whole-program bound:\n${found}")
endif()
message(STATUS "every wait of the whole-program tests follows the whole-program bound")
