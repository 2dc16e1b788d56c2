#!/usr/bin/env bash
# Headless X server (Xorg with the dummy driver; Xvfb cannot change modes for GLUT game mode).
#   eval "$(bash scripts/xserver.sh start)"   starts one on a free display, prints the exports
#                                              (DISPLAY, RACER_XPID, and RACER_XLOG its log)
#   bash scripts/xserver.sh stop               stops the one named by RACER_XPID; its log is the
#                                              caller's to keep or remove
#   bash scripts/xserver.sh run CMD [ARG...]   runs CMD with a server of its own (DISPLAY set), stops
#                                              the server when CMD ends and exits with CMD's status;
#                                              without Xorg, runs CMD with DISPLAY unset
# Several may start at once (tests side by side, other users): a display is ours only when its lock
# file names our server. The server's log goes to RACER_XORG_LOG_DIR (default /tmp); `run` removes
# it when the command passed and names it on stderr when not.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

xpid=""
xlog=""
xdisplay=""

# Starts a server as a child of this shell: sets xpid, xlog and xdisplay. With "own-session" the
# server gets a session of its own, so a Ctrl+C in the terminal reaches the programs on it but not
# the server: whoever started it stops it after them. No command substitution: `run` and `start`
# have the stop relay's traps set (scripts/stop_relay.sh says why).
launch() {
  local session=()
  [ "${1:-}" = own-session ] && session=(setsid)
  command -v Xorg >/dev/null || { echo "Xorg is not installed" >&2; return 1; }
  local n i pid log holder
  for ((n = 20; n <= 99; n++)); do
    # A lock whose server is gone is stale: Xorg clears it itself.
    holder=
    read -r holder 2>/dev/null < "/tmp/.X$n-lock"
    [ -n "$holder" ] && kill -0 "$holder" 2>/dev/null && continue
    # A name nothing has: Xorg keeps an existing log file beside it as .old.
    log=${RACER_XORG_LOG_DIR:-/tmp}/racer-xorg-$n.$$-$RANDOM.log
    [ -e "$log" ] && continue
    "${session[@]}" Xorg ":$n" -config "$here/xorg-dummy.conf" -configdir /nonexistent -noreset -nolisten tcp \
      -logfile "$log" +extension GLX +extension RANDR >/dev/null 2>&1 &
    pid=$!
    for ((i = 0; i < 200; i++)); do
      if ! kill -0 "$pid" 2>/dev/null; then break; fi
      # Another server may have taken the number first and answer: ours holds the lock.
      holder=
      read -r holder 2>/dev/null < "/tmp/.X$n-lock"
      if [ "$holder" = "$pid" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        xpid=$pid xlog=$log xdisplay=:$n
        return 0
      fi
      # A stop while the server starts: the caller ends, and it with it.
      [ -n "${stop:-}" ] && break
      sleep 0.05
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -f "$log"
    [ -n "${stop:-}" ] && return 1
  done
  echo "could not start Xorg (see ${RACER_XORG_LOG_DIR:-/tmp}/racer-xorg-*.log)" >&2
  return 1
}

# A stop while the server starts ends the script with its status, the server stopped, and nothing
# printed: the caller runs nothing on it.
start() {
  source "$here/stop_relay.sh"
  launch own-session || { [ -n "$stop" ] && exit_stopped; return 1; }
  if [ -n "$stop" ]; then
    stop "$xpid"
    rm -f "$xlog"
    exit_stopped
  fi
  echo "export DISPLAY=$xdisplay; export RACER_XPID=$xpid; export RACER_XLOG=$xlog"
}

stop() {
  local pid=${1:-${RACER_XPID:-}} comm= i
  [ -n "$pid" ] || { echo "RACER_XPID is not set" >&2; return 1; }
  # Only stop our own server: the pid must still be an Xorg process.
  read -r comm 2>/dev/null < "/proc/$pid/comm"
  if [ "$comm" = "Xorg" ]; then
    kill "$pid"
    for ((i = 0; i < 50; i++)); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  fi
  return 0
}

# The server has a session of its own, as with `start`: a Ctrl+C in the terminal reaches the
# command and this script, which passes it on (scripts/stop_relay.sh), waits for the command's own
# end and only then stops the server, so the command ends in order on its display. The server is
# still this shell's child: when a time limit kills the whole process tree (ctest does), the
# server goes with it. The log of a run that passed, or that a stop ended as asked, is removed;
# any other keeps it, named on stderr.
run() {
  [ $# -gt 0 ] || { echo "usage: $0 run CMD [ARG...]" >&2; return 2; }
  source "$here/stop_relay.sh"
  if ! command -v Xorg >/dev/null; then
    relay_run env -u DISPLAY "$@"
    return
  fi
  launch own-session || { [ -n "$stop" ] && exit_stopped; return 1; }
  if [ -n "$stop" ]; then
    stop "$xpid"
    rm -f "$xlog"
    exit_stopped
  fi
  local status
  DISPLAY=$xdisplay relay_run "$@"
  status=$?
  stop "$xpid"
  if [ "$status" = 0 ] || { [ "$stop" = INT ] && [ "$status" = 130 ]; } ||
     { [ "$stop" = TERM ] && [ "$status" = 143 ]; }; then
    rm -f "$xlog"
  else
    echo "xserver.sh: $1 ended with status $status: the server's log is $xlog" >&2
  fi
  return "$status"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  run) shift; run "$@" ;;
  *) echo "usage: $0 start|stop|run CMD..." >&2; exit 2 ;;
esac
