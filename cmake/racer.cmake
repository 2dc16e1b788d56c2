# Shared build helpers.
#  racer_settings      interface target: compile options, include root, external libraries
#  racer_library(name [EXCLUDE f...])  a static library of every .c/.cpp below the current folder
#  racer_link_game(target [SCREEN size] [PROGRAM])  links all game libraries as one group and a
#                      build-settings unit; PROGRAM: a deliverable, which carries no test seams

find_package(ZLIB REQUIRED)
# libGL itself: the vendor-neutral libOpenGL lacks the ARB/EXT entry points the renderer calls.
set(OpenGL_GL_PREFERENCE LEGACY)
find_package(OpenGL REQUIRED)
find_package(GLUT REQUIRED)
find_package(Threads REQUIRED)
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG IMPORTED_TARGET libavformat libavcodec libswresample libswscale libavutil)
pkg_check_modules(OPENAL IMPORTED_TARGET openal)

add_library(racer_settings INTERFACE)
# Project headers are reached with quotes only, so a project file can never hide a system header
# of the same path (such as <debug/debug.h>).
# One argument, joined, so that a folder whose path holds a space stays one path.
target_compile_options(racer_settings INTERFACE "-iquote${PROJECT_SOURCE_DIR}")
target_compile_options(racer_settings INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(racer_settings INTERFACE GL_GLEXT_PROTOTYPES=1 _GNU_SOURCE=1)
target_link_libraries(racer_settings INTERFACE ZLIB::ZLIB OpenGL::GL OpenGL::GLU GLUT::GLUT
  ${X11_LIBRARIES} Threads::Threads ${CMAKE_DL_LIBS})
if(FFMPEG_FOUND)
  target_link_libraries(racer_settings INTERFACE PkgConfig::FFMPEG)
  target_compile_definitions(racer_settings INTERFACE RACER_HAVE_FFMPEG=1)
endif()
if(OPENAL_FOUND)
  target_link_libraries(racer_settings INTERFACE PkgConfig::OPENAL)
  target_compile_definitions(racer_settings INTERFACE RACER_HAVE_OPENAL=1)
endif()
if(RACER_FUZZ)
  # Fuzzing build (clang): coverage for libFuzzer and both sanitizers. Under the address sanitizer
  # the hand-carved pools poison what they do not hand out (platform/pool_poison.h).
  target_compile_options(racer_settings INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(racer_settings INTERFACE -fsanitize=address,undefined)
elseif(RACER_SANITIZE)
  # GCC leaves float-to-integer overflow out of "undefined": it is named on its own, so a value
  # from a file that no integer holds stops the run here as it stops the fuzzing build.
  target_compile_options(racer_settings INTERFACE -fsanitize=address,undefined,float-cast-overflow
    -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(racer_settings INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()

set(RACER_GAME_LIBS "" CACHE INTERNAL "")

function(racer_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  # Libraries whose folders are still empty keep one generated unit so the link group stays whole.
  set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
  if(NOT EXISTS ${empty})
    file(WRITE ${empty} "// folder not built yet\n")
  endif()
  add_library(${name} STATIC ${srcs} ${empty})
  target_link_libraries(${name} PUBLIC racer_settings)
  set(RACER_GAME_LIBS ${RACER_GAME_LIBS} ${name} CACHE INTERNAL "")
endfunction()

# Build-settings unit, one library per screen size: everything else is shared between them.
foreach(size 800x480 640x480 1280x768)
  string(REPLACE "x" ";" wh ${size})
  list(GET wh 0 w)
  list(GET wh 1 h)
  add_library(settings_${size} STATIC ${PROJECT_SOURCE_DIR}/core/settings/build_settings.cpp)
  target_compile_definitions(settings_${size} PRIVATE RACER_SCREEN_W=${w} RACER_SCREEN_H=${h})
  target_link_libraries(settings_${size} PUBLIC racer_settings)
endforeach()

function(racer_link_game target)
  cmake_parse_arguments(ARG "PROGRAM" "SCREEN" "" ${ARGN})
  if(NOT ARG_SCREEN)
    set(ARG_SCREEN ${RACER_SCREEN})
  endif()
  string(REPLACE ";" "," group "${RACER_GAME_LIBS}")
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${group},settings_${ARG_SCREEN}>"
    racer_settings)
  if(ARG_PROGRAM)
    # The test seams (platform/test_seam.h) sit in a section that nothing in a program refers to.
    target_link_options(${target} PRIVATE "LINKER:--gc-sections")
  endif()
endfunction()
