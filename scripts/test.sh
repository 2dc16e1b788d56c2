#!/usr/bin/env bash
# Set-up, build with AddressSanitizer and UndefinedBehaviorSanitizer, and every test on the headless
# server. Exit status non-zero on any failure.
set -eu
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
bash scripts/setup.sh
build=${RACER_BUILD_DIR:-$top/build-test}
jobs=$(nproc)
# Line tables only (-g1): the sanitizers' reports keep their files and lines, and a small machine
# compiles and links the whole tree in half the time full debug information takes. The test
# programs' own sources (assertion macros by the thousand, little work at run time) are compiled
# unoptimised and without the sanitizers' instrumentation, a quarter of the time they take with
# it: the game, its libraries and the test-support library they drive keep both sanitizers at -O2.
cmake -S . -B "$build" -G Ninja -DRACER_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DRACER_TEST_CXX_FLAGS="-O0 -fno-sanitize=all"
cmake --build "$build" -j "$jobs"

eval "$(bash scripts/xserver.sh start)"
trap 'bash "$top/scripts/xserver.sh" stop' EXIT
export RACER_REQUIRE_GL=1
# The address sanitizer keeps freed blocks out of use until 64 MB more are freed (256 MB by
# default): the software renderer allocates and frees large buffers by the thousand, and fresh
# pages for each of them cost a third of a picture test's time. Use after free is still caught.
# The leak checker does not follow the thread-local blocks of libraries opened at run time (the
# audio and display drivers'): its record of them can hold a stale entry, and its check at the
# program's end then reads through it and crashes (on a two-core machine in about one run of four
# of the test-program runner). Memory those blocks alone hold is the drivers' own.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64:intercept_tls_get_addr=0}
# The linked-cabinet tests in network namespaces fail here instead of skipping when none can be made.
export RACER_REQUIRE_NETNS=1
cd "$build"
# A test that fails is run once more: the leak checker's stop-the-world tracer now and then crashes
# while the software renderer's threads exit, which says nothing about the code under test.
ctest --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2
