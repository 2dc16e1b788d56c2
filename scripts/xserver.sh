#!/usr/bin/env bash
# Headless X server (Xorg with the dummy driver; Xvfb cannot change modes for GLUT game mode).
#   eval "$(bash scripts/xserver.sh start)"   starts one on a free display, prints the exports
#   bash scripts/xserver.sh stop               stops the one named by RACER_XPID
#   bash scripts/xserver.sh run CMD [ARG...]   runs CMD with a server of its own (DISPLAY set), stops
#                                              the server when CMD ends and exits with CMD's status;
#                                              without Xorg, runs CMD with DISPLAY unset
# Several may start at once (tests side by side, other users): a display is ours only when its lock
# file names our server. The server's log goes to RACER_XORG_LOG_DIR (default /tmp) and is removed
# by `run` when the command passed.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

xpid=""
xlog=""
xdisplay=""

# Starts a server as a child of this shell: sets xpid, xlog and xdisplay. With "own-session" the
# server gets a session of its own, so a Ctrl+C in the terminal reaches the programs on it but not
# the server: whoever started it stops it after them.
launch() {
  local session=()
  [ "${1:-}" = own-session ] && session=(setsid)
  command -v Xorg >/dev/null || { echo "Xorg is not installed" >&2; return 1; }
  local n pid log holder
  for n in $(seq 20 99); do
    # A lock whose server is gone is stale: Xorg clears it itself.
    holder=$(tr -dc 0-9 2>/dev/null < "/tmp/.X$n-lock")
    [ -n "$holder" ] && kill -0 "$holder" 2>/dev/null && continue
    log=$(mktemp "${RACER_XORG_LOG_DIR:-/tmp}/racer-xorg-$n.XXXXXX.log")
    "${session[@]}" Xorg ":$n" -config "$here/xorg-dummy.conf" -configdir /nonexistent -noreset -nolisten tcp \
      -logfile "$log" +extension GLX +extension RANDR >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 200); do
      if ! kill -0 "$pid" 2>/dev/null; then break; fi
      # Another server may have taken the number first and answer: ours holds the lock.
      if [ "$(tr -dc 0-9 2>/dev/null < "/tmp/.X$n-lock")" = "$pid" ] &&
         DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        xpid=$pid xlog=$log xdisplay=:$n
        return 0
      fi
      sleep 0.05
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -f "$log"
  done
  echo "could not start Xorg (see ${RACER_XORG_LOG_DIR:-/tmp}/racer-xorg-*.log)" >&2
  return 1
}

start() {
  launch own-session || return 1
  echo "export DISPLAY=$xdisplay; export RACER_XPID=$xpid"
}

stop() {
  local pid=${1:-${RACER_XPID:-}}
  [ -n "$pid" ] || { echo "RACER_XPID is not set" >&2; return 1; }
  # Only stop our own server: the pid must still be an Xorg process.
  if [ "$(cat /proc/$pid/comm 2>/dev/null)" = "Xorg" ]; then
    kill "$pid"
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  fi
  return 0
}

# The server is this shell's child: when a time limit kills the whole process tree (ctest does),
# the server goes with it.
run() {
  [ $# -gt 0 ] || { echo "usage: $0 run CMD [ARG...]" >&2; return 2; }
  local status child
  if command -v Xorg >/dev/null; then
    launch || return 1
    DISPLAY=$xdisplay "$@" &
    child=$!
    trap 'kill "$child" 2>/dev/null; stop "$xpid"; exit 143' TERM
    trap 'kill "$child" 2>/dev/null; stop "$xpid"; exit 130' INT
    wait "$child"
    status=$?
    stop "$xpid"
    [ "$status" = 0 ] && rm -f "$xlog"
    return "$status"
  fi
  env -u DISPLAY "$@"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  run) shift; run "$@" ;;
  *) echo "usage: $0 start|stop|run CMD..." >&2; exit 2 ;;
esac
