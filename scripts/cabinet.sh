#!/usr/bin/env bash
# The cabinet's launcher on a PC: what the board's start-up software does with the game.
#   bash scripts/cabinet.sh BIN_DIR
# Runs BIN_DIR/racer in the current folder (the data tree). When racer ends through TEST it leaves
# the marker "/tmp/zevoboot/test" below its board root: the game test menu (BIN_DIR/demofw_host
# in its test mode) runs then, and when the operator leaves its EXIT row racer starts again. Any
# other end (the window closed, the program killed, a menu that fails, a stop signal) ends the loop.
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

# SIGINT and SIGTERM to the launcher are passed on, as they came, to the program it runs, which
# ends in order; the loop then ends with that program's status. Ctrl+C in the terminal reaches
# the program as well as the launcher: the program takes every stop signal within a second of the
# first as that same stop, and only one a second or more later (a second Ctrl+C while the stop
# hangs) as the order to end at once.
child=
stop=
pass_on() {
  stop=$1
  [ -n "$child" ] && kill -s "$1" "$child" 2>/dev/null
}
trap 'pass_on INT' INT
trap 'pass_on TERM' TERM

# The status of a launcher stopped while no program ran.
stopped_status() { if [ "$stop" = INT ]; then echo 130; else echo 143; fi; }

# Runs one program beside the shell, so that a signal to the launcher reaches it at once, and
# waits for its end: the wait returns early for each signal passed on. The program gets the
# default actions of SIGINT and SIGQUIT back (the shell has a program it starts this way ignore
# them) until it installs its own.
run() {
  ( trap - INT QUIT; exec "$@" ) &
  child=$!
  [ -n "$stop" ] && kill -s "$stop" "$child" 2>/dev/null
  # A wait cut short by a signal returns above 128 while the program still runs; the last wait
  # gives the program's own status, which the shell keeps once it has seen the end.
  while wait "$child"; [ $? -gt 128 ] && kill -0 "$child" 2>/dev/null; do :; done
  wait "$child"
  local status=$?
  child=
  return "$status"
}

while :; do
  [ -n "$stop" ] && exit "$(stopped_status)"
  rm -f "$marker"
  run "$bin/racer"
  status=$?
  if [ -n "$stop" ] || [ ! -e "$marker" ]; then
    echo "cabinet: racer ended (status $status)"
    exit "$status"
  fi
  echo "cabinet: TEST: the game test menu"
  run "$bin/demofw_host" test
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
