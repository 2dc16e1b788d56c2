#!/usr/bin/env bash
# The cabinet's launcher on a PC: what the board's start-up software does with the game.
#   bash scripts/cabinet.sh BIN_DIR
# Runs BIN_DIR/racer in the current folder (the data tree). When racer ends through TEST it leaves
# the marker "/tmp/zevoboot/test" below its board root: the game test menu (BIN_DIR/demofw_host
# in its test mode) runs then, and when the operator leaves its EXIT row racer starts again. Any
# other end (the window closed, the program killed, a menu that fails, a stop signal) ends the loop.
set -u
bin=${1:?usage: cabinet.sh BIN_DIR}
# A relative board root means the folder the launcher started in, to racer and the menu too.
if [ -n "${RACER_BOARD_ROOT:-}" ] && [[ "$RACER_BOARD_ROOT" != /* ]]; then
  export RACER_BOARD_ROOT=$PWD/$RACER_BOARD_ROOT
fi
# The board root as racer settles it (platform/board_root.h): RACER_BOARD_ROOT, else the user's
# state folder.
root=${RACER_BOARD_ROOT:-}
if [ -z "$root" ]; then
  home=${HOME:-}
  [[ "$home" == /* ]] || home=$(getent passwd "$(id -u)" | cut -d: -f6)
  if [[ "${XDG_STATE_HOME:-}" == /* ]]; then
    root=$XDG_STATE_HOME/racer
  elif [[ "$home" == /* ]]; then
    root=$home/.local/state/racer
  else
    echo "cabinet: no home folder for the board files: set RACER_BOARD_ROOT" >&2
    exit 1
  fi
fi
marker=${root%/}/tmp/zevoboot/test

# SIGINT and SIGTERM to the launcher are passed on, as they came, to the program it runs, which
# ends in order; the loop then ends with that program's status.
source "$(dirname "${BASH_SOURCE[0]}")/stop_relay.sh"

while :; do
  [ -n "$stop" ] && exit_stopped
  rm -f "$marker"
  relay_run "$bin/racer"
  status=$?
  if [ -n "$stop" ] || [ ! -e "$marker" ]; then
    echo "cabinet: racer ended (status $status)"
    exit "$status"
  fi
  echo "cabinet: TEST: the game test menu"
  relay_run "$bin/demofw_host" test
  status=$?
  if [ -n "$stop" ]; then
    echo "cabinet: the game test menu ended (status $status)"
    exit "$status"
  fi
  if [ "$status" != 0 ]; then
    echo "cabinet: the game test menu failed"
    exit 1
  fi
  echo "cabinet: the game test menu was left: racer again"
done
