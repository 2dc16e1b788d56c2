#!/usr/bin/env bash
# Headless X server (Xorg with the dummy driver; Xvfb cannot change modes for GLUT game mode).
#   eval "$(bash scripts/xserver.sh start)"   starts one on a free display, prints the exports
#   bash scripts/xserver.sh stop               stops the one named by RACER_XPID
# The server's log goes to RACER_XORG_LOG_DIR (default /tmp).
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

start() {
  command -v Xorg >/dev/null || { echo "Xorg is not installed" >&2; return 1; }
  local n pid log
  for n in $(seq 20 99); do
    [ -e "/tmp/.X$n-lock" ] && continue
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    log=$(mktemp "${RACER_XORG_LOG_DIR:-/tmp}/racer-xorg-$n.XXXXXX.log")
    Xorg ":$n" -config "$here/xorg-dummy.conf" -configdir /nonexistent -noreset -nolisten tcp \
      -logfile "$log" +extension GLX +extension RANDR >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
      if ! kill -0 "$pid" 2>/dev/null; then break; fi
      if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        echo "export DISPLAY=:$n; export RACER_XPID=$pid"
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  echo "could not start Xorg (see ${RACER_XORG_LOG_DIR:-/tmp}/racer-xorg-*.log)" >&2
  return 1
}

stop() {
  local pid=${RACER_XPID:-}
  [ -n "$pid" ] || { echo "RACER_XPID is not set" >&2; return 1; }
  # Only stop our own server: the pid must still be an Xorg process.
  if [ "$(cat /proc/$pid/comm 2>/dev/null)" = "Xorg" ]; then
    kill "$pid"
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  fi
  return 0
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
