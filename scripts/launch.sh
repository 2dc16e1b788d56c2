#!/usr/bin/env bash
# Runs `racer` on the sample data tree through the cabinet's launcher (scripts/cabinet.sh), as
# scripts/run.sh ends with once it has built:
#   bash scripts/launch.sh BUILD_DIR
# BUILD_DIR holds the programs (bin/) and the generated vertex and fragment programs (shader/).
set -eu
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: launch.sh BUILD_DIR}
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
  eval "$(bash "$top/scripts/xserver.sh" start)"
  trap 'bash "$top/scripts/xserver.sh" stop' EXIT
  echo "running on the headless server $DISPLAY (scripts/screenshot.sh takes a picture)"
fi
cd "$data"
bash "$top/scripts/cabinet.sh" "$build/bin"
