#!/usr/bin/env bash
# Runs `racer` on the sample data tree through the cabinet's launcher (scripts/cabinet.sh), as
# scripts/run.sh ends with once it has built:
#   bash scripts/launch.sh BUILD_DIR
# BUILD_DIR holds the programs (bin/) and the generated vertex and fragment programs (shader/).
# On the user's display when one answers, else on a headless server of its own, which is stopped
# once the launcher has ended racer. The status is the launcher's.
set -eu
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Absolute: the launcher runs in the data tree.
build=$(cd "${1:?usage: launch.sh BUILD_DIR}" && pwd)
# A relative board root means the folder the user started in, to the launcher and the game alike.
if [ -n "${RACER_BOARD_ROOT:-}" ] && [[ "$RACER_BOARD_ROOT" != /* ]]; then
  export RACER_BOARD_ROOT=$PWD/$RACER_BOARD_ROOT
fi
# The sample data tree lives in the build folder and is written afresh before every run (the same
# bytes each time); everything racer writes goes below the build folder too.
data=${RACER_DATA_DIR:-$build/sample-data}
"$build/bin/make_sample_data" "$data"
# The game reads its vertex and fragment programs from "./shader/", which the build generates.
ln -sfn "$build/shader" "$data/shader"
# The board's storage and marker files live below this root instead of the machine's "/".
export RACER_BOARD_ROOT=${RACER_BOARD_ROOT:-$build/board-root}
# The board's files are the user's alone, as racer makes their folders.
(umask 077 && mkdir -p "$RACER_BOARD_ROOT")
# The display driver's program cache and the headless server's log stay in the build folder too.
export MESA_SHADER_CACHE_DIR=${MESA_SHADER_CACHE_DIR:-$build/mesa-shader-cache}
# The build folder keeps the logs of the last five servers; a folder the user names keeps them all.
own_logs=${RACER_XORG_LOG_DIR:+no}
export RACER_XORG_LOG_DIR=${RACER_XORG_LOG_DIR:-$build}

# SIGINT and SIGTERM are passed on to the launcher, as they came (Ctrl+C in the terminal reaches
# the launcher and the game too: they take it as one stop), and the server is stopped only once
# the launcher has ended: the game ends in order on its display. Before the launcher runs, a
# stop signal ends the set-up.
source "$top/scripts/stop_relay.sh"

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  if [ -z "$own_logs" ]; then
    # The newest four and the one about to start.
    ls -t "$RACER_XORG_LOG_DIR"/racer-xorg-*.log 2>/dev/null | tail -n +5 | while read -r old; do rm -f "$old"; done
  fi
  # The server has a session of its own: Ctrl+C in the terminal does not reach it. Its exports go
  # through a file: no command substitution with the relay's traps set.
  exports=$build/xserver-exports.$$
  trap 'rm -f "$exports"' EXIT
  bash "$top/scripts/xserver.sh" start > "$exports" || { [ -n "$stop" ] && exit_stopped; exit 1; }
  source "$exports"
  rm -f "$exports"
  trap 'bash "$top/scripts/xserver.sh" stop' EXIT
  echo "running on the headless server $DISPLAY: from another terminal," \
    "'DISPLAY=$DISPLAY bash scripts/screenshot.sh --display shot.png' takes a picture of the game" \
    "and 'DISPLAY=$DISPLAY xdotool key 5' presses a key (5 a coin, s START, t TEST: README, The keyboard)"
fi
[ -n "$stop" ] && exit_stopped
cd "$data"
set +e
# Beside the shell, so that a signal to this shell reaches the launcher at once.
relay_run bash "$top/scripts/cabinet.sh" "$build/bin"
