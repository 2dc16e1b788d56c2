#!/usr/bin/env bash
# Set-up, build, build the sample data tree and run `racer` on it: on the user's display when there
# is one, else on the headless server. The build makes only what runs here (the game, the sample
# data writer, the generated vertex and fragment programs and the game test menu); the tests and
# benchmarks are built by scripts/test.sh. TEST ends racer into the game test menu and leaving the
# menu starts racer again, as on the cabinet (scripts/cabinet.sh).
set -eu
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
bash scripts/setup.sh
build=${RACER_BUILD_DIR:-$top/build-run}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target racer make_sample_data shader_vs fs_programs demofw_host
# The sample data tree lives in the build folder and is written afresh before every run (the same
# bytes each time); everything racer writes goes below the build folder too.
data=${RACER_DATA_DIR:-$build/sample-data}
"$build/bin/make_sample_data" "$data"
# The game reads its vertex and fragment programs from "./shader/", which the build generates.
ln -sfn "$build/shader" "$data/shader"
# The board's storage and marker files live below this root instead of the machine's "/".
export RACER_BOARD_ROOT=${RACER_BOARD_ROOT:-$build/board-root}
mkdir -p "$RACER_BOARD_ROOT"
# The display driver's program cache and the headless server's log stay in the build folder too.
export MESA_SHADER_CACHE_DIR=${MESA_SHADER_CACHE_DIR:-$build/mesa-shader-cache}
export RACER_XORG_LOG_DIR=${RACER_XORG_LOG_DIR:-$build}
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  # The server is stopped after cabinet.sh has ended racer (Ctrl+C reaches racer, not the server).
  eval "$(bash scripts/xserver.sh start)"
  trap 'bash "$top/scripts/xserver.sh" stop' EXIT
  echo "running on the headless server $DISPLAY: from another terminal," \
    "'DISPLAY=$DISPLAY bash scripts/screenshot.sh --display shot.png' takes a picture of the game" \
    "and 'DISPLAY=$DISPLAY xdotool key 5' presses a key (5 a coin, s START, t TEST: README, The keyboard)"
fi
cd "$data"
bash "$top/scripts/cabinet.sh" "$build/bin"
