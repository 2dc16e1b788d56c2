#!/usr/bin/env bash
# Runs `racer` on the sample data tree through the cabinet's launcher (scripts/cabinet.sh), as
# scripts/run.sh ends with once it has built:
#   bash scripts/launch.sh BUILD_DIR
# BUILD_DIR holds the programs (bin/) and the generated vertex and fragment programs (shader/).
# On the user's display when one answers, else on a headless server of its own, which is stopped
# once the launcher has ended racer. The status is the launcher's, or 128 + the signal when a stop
# signal (SIGINT, SIGTERM, SIGHUP) ended the run: at any moment from the start, it ends what this
# script has started (the sample writer, the server, the launcher and racer) before it returns.
set -u
# The relay's traps first, before anything is started: a stop from here on reaches what runs, or
# ends the set-up between its steps (scripts/stop_relay.sh).
case ${BASH_SOURCE[0]} in */*) scripts=${BASH_SOURCE[0]%/*} ;; *) scripts=. ;; esac
source "$scripts/stop_relay.sh" || exit 1
source "$scripts/board_root.sh" || exit 1
# Writes to a terminal that has gone away fail (a closed terminal): nothing here stops for that.
say() { printf '%s\n' "$*" 2>/dev/null || :; }

# Absolute: the launcher runs in the data tree. A relative build folder and board root mean the
# folder the user started in, to the launcher and the game alike.
build=${1:-}
[ -n "$build" ] || { say "usage: launch.sh BUILD_DIR" >&2; exit 2; }
[[ "$build" == /* ]] || build=$PWD/$build
[ -d "$build/bin" ] || { say "launch.sh: no programs in $build/bin: build them first (scripts/run.sh)" >&2; exit 2; }
absolute "$scripts" || exit 1
scripts=$dir
settle_board_root

# The clean-up runs once, however the script ends, and nothing cuts it short (scripts/stop_relay.sh):
# the server is stopped and waited for, its log kept in the build folder. A stop that came at any
# moment is the status.
server_log=keep
trap 'relay_finish $?' EXIT
# Between steps: a stop that came during the last one ends the set-up here.
stopped() { [ -n "$stop" ] && exit_stopped; return 0; }

# The sample data tree lives in the build folder and is written afresh before every run (the same
# bytes each time); everything racer writes goes below the build folder too.
data=${RACER_DATA_DIR:-$build/sample-data}
relay_run "$build/bin/make_sample_data" "$data" || { stopped; exit 1; }
stopped
# The game reads its vertex and fragment programs from "./shader/", which the build generates.
ln -sfn "$build/shader" "$data/shader" || exit 1
# The board's storage and marker files live below this root instead of the machine's "/".
export RACER_BOARD_ROOT=${RACER_BOARD_ROOT:-$build/board-root}
# The board's files are the user's alone, as racer makes their folders.
(umask 077 && mkdir -p "$RACER_BOARD_ROOT") || exit 1
# The display driver's program cache and the headless server's log stay in the build folder too.
export MESA_SHADER_CACHE_DIR=${MESA_SHADER_CACHE_DIR:-$build/mesa-shader-cache}
# The build folder keeps the logs of the last five servers; a folder the user names keeps them all.
own_logs=${RACER_XORG_LOG_DIR:+no}
export RACER_XORG_LOG_DIR=${RACER_XORG_LOG_DIR:-$build}
[[ "$RACER_XORG_LOG_DIR" == /* ]] || RACER_XORG_LOG_DIR=$PWD/$RACER_XORG_LOG_DIR
stopped

# SIGINT, SIGTERM and SIGHUP reach the launcher and the game once each, and the server is stopped
# only once the launcher has ended: the game ends in order on its display.
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  stopped
  if [ -z "$own_logs" ]; then
    # The newest four and the one about to start.
    ls -t "$RACER_XORG_LOG_DIR"/racer-xorg-*.log 2>/dev/null | tail -n +5 | while IFS= read -r old; do rm -f "$old"; done
  fi
  # The server lives as long as this script (scripts/xserver.sh), in a session of its own: Ctrl+C
  # in the terminal does not reach it.
  server_dir=$build
  server_start || { stopped; exit 1; }
  say "running on the headless server $DISPLAY: from another terminal," \
    "'DISPLAY=$DISPLAY bash scripts/screenshot.sh --display shot.png' takes a picture of the game" \
    "and 'DISPLAY=$DISPLAY xdotool key 5' presses a key (5 a coin, s START, t TEST: README, The keyboard)"
fi
stopped
cd "$data" || exit 1
relay_run bash "$scripts/cabinet.sh" "$build/bin"
