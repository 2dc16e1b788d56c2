#!/usr/bin/env bash
# The cabinet's launcher on a PC: what the board's start-up software does with the game.
#   bash scripts/cabinet.sh BIN_DIR
# Runs BIN_DIR/racer in the current folder (the data tree). When racer ends through TEST it leaves
# the marker "/tmp/zevoboot/test" below its board root: the game test menu (BIN_DIR/demofw_host
# in its test mode) runs then, and when the operator leaves its EXIT row racer starts again. Any
# other end (the window closed, the program killed, a menu that fails, a stop signal) ends the loop.
set -u
bin=${1:?usage: cabinet.sh BIN_DIR}
case ${BASH_SOURCE[0]} in */*) scripts=${BASH_SOURCE[0]%/*} ;; *) scripts=. ;; esac
# The board root as racer settles it (platform/board_root.h); a relative one means the folder the
# launcher started in, to racer and the menu too.
source "$scripts/board_root.sh" || exit 1
find_board_root cabinet || exit 1
marker=${board_root%/}/tmp/zevoboot/test

# SIGINT, SIGTERM and SIGHUP reach the program it runs once (scripts/stop_relay.sh), which ends in
# order; the loop then ends with the stop's status. Its lines may find the terminal gone (a closed
# terminal): a failed write changes nothing.
source "$scripts/stop_relay.sh" || exit 1

# A stopped loop ends with the stop's status (128 + the signal), whatever its program answered.
while :; do
  [ -n "$stop" ] && exit_stopped
  rm -f "$marker"
  relay_run "$bin/racer"
  status=$?
  if [ -n "$stop" ] || [ ! -e "$marker" ]; then
    echo "cabinet: racer ended (status $status)"
    [ -n "$stop" ] && exit_stopped
    exit "$status"
  fi
  echo "cabinet: TEST: the game test menu"
  relay_run "$bin/demofw_host" test
  status=$?
  if [ -n "$stop" ]; then
    echo "cabinet: the game test menu ended (status $status)"
    exit_stopped
  fi
  if [ "$status" != 0 ]; then
    echo "cabinet: the game test menu failed"
    exit 1
  fi
  echo "cabinet: the game test menu was left: racer again"
done
