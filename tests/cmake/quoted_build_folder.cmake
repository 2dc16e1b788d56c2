# A build folder whose path holds a single quote and a space configures and builds the generated
# vertex and fragment programs: every custom command passes its paths whole to the shell.
#   cmake -DSOURCE_DIR=<tree> -DWORK=<a folder of the test's> -P quoted_build_folder.cmake
# The folder is made afresh below WORK and removed when the build passed.
cmake_minimum_required(VERSION 3.25)
set(build "${WORK}/it's a build/folder")
file(REMOVE_RECURSE "${WORK}/it's a build")
file(MAKE_DIRECTORY "${build}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DRACER_BENCH=OFF
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring in ${build} failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target fs_programs shader_vs
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the generated programs in ${build} failed:\n${out}")
endif()
foreach(made "shader/fs/.stamp" "shader/vs.stamp")
  if(NOT EXISTS "${build}/${made}")
    message(FATAL_ERROR "the build in ${build} made no ${made}:\n${out}")
  endif()
endforeach()
file(GLOB vertex_programs "${build}/shader/vs/*")
file(GLOB fragment_programs "${build}/shader/fs/*")
if(NOT vertex_programs OR NOT fragment_programs)
  message(FATAL_ERROR "the build in ${build} wrote no programs:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}/it's a build")
message(STATUS "the generated programs build in a folder whose path holds a quote and a space")
