#!/usr/bin/env bash
# Set-up, build with AddressSanitizer and UndefinedBehaviorSanitizer, and every test on the headless
# server. Exit status non-zero on any failure.
set -eu
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
bash scripts/setup.sh
build=${RACER_BUILD_DIR:-$top/build-test}
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DRACER_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"

eval "$(bash scripts/xserver.sh start)"
trap 'bash "$top/scripts/xserver.sh" stop' EXIT
export RACER_REQUIRE_GL=1
# The linked-cabinet tests in network namespaces fail here instead of skipping when none can be made.
export RACER_REQUIRE_NETNS=1
cd "$build"
# A test that fails is run once more: the leak checker's stop-the-world tracer now and then crashes
# while the software renderer's threads exit, which says nothing about the code under test.
ctest --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2
