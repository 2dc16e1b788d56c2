#!/usr/bin/env bash
# Set-up, build, build the sample data tree and run `racer` on it: on the user's display when there
# is one, else on the headless server. The build makes only what runs here (the game, the sample
# data writer, the generated vertex and fragment programs and the game test menu); the tests and
# benchmarks are built by scripts/test.sh. TEST ends racer into the game test menu and leaving the
# menu starts racer again, as on the cabinet (scripts/cabinet.sh). The run itself is
# scripts/launch.sh, which this script becomes once the build is done.
set -eu
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
bash scripts/setup.sh
build=${RACER_BUILD_DIR:-$top/build-run}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target racer make_sample_data shader_vs fs_programs demofw_host
exec bash "$top/scripts/launch.sh" "$build"
