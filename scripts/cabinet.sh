#!/usr/bin/env bash
# The cabinet's launcher on a PC: what the board's start-up software does with the game.
#   bash scripts/cabinet.sh BIN_DIR
# Runs BIN_DIR/racer in the current folder (the data tree). When racer ends through TEST it leaves
# the marker "/tmp/zevoboot/test" below its board root: the game test menu (BIN_DIR/demofw_host
# in its test mode) runs then, and when the operator leaves its EXIT row racer starts again. Any
# other end (the window closed, the program killed, a menu that fails) ends the loop.
set -u
bin=${1:?usage: cabinet.sh BIN_DIR}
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

# A signal to the launcher (Ctrl+C in its terminal) ends the program it runs in order first.
child=
stop() {
  [ -n "$child" ] && kill "$child" 2>/dev/null && wait "$child" 2>/dev/null
  exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM

# Runs one program beside the shell, so a signal to the launcher reaches it at once.
run() {
  "$@" &
  child=$!
  wait "$child"
  local status=$?
  child=
  return "$status"
}

while :; do
  rm -f "$marker"
  run "$bin/racer"
  status=$?
  if [ ! -e "$marker" ]; then
    echo "cabinet: racer ended (status $status)"
    exit "$status"
  fi
  echo "cabinet: TEST: the game test menu"
  if ! run "$bin/demofw_host" test; then
    echo "cabinet: the game test menu failed"
    exit 1
  fi
  echo "cabinet: the game test menu was left: racer again"
done
