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
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
