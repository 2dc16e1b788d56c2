#!/usr/bin/env bash
# Headless X server (Xorg with the dummy driver; Xvfb cannot change modes for GLUT game mode).
#   bash scripts/xserver.sh start [OWNER] > FILE   starts one on a free display and writes its
#   source FILE                                    exports (DISPLAY, RACER_XPID, and RACER_XLOG its
#                                                  log), quoted for the shell; the server lives as
#                                                  long as the process OWNER (default: the caller)
#   eval "$(bash scripts/xserver.sh start $$)"     the same from a terminal
#   bash scripts/xserver.sh stop                   stops the one named by RACER_XPID and waits for
#                                                  its end; its log is the caller's to keep or remove
#   bash scripts/xserver.sh run CMD [ARG...]       runs CMD with a server of its own (DISPLAY set),
#                                                  stops the server when CMD ends and exits with
#                                                  CMD's status; without Xorg, runs CMD with DISPLAY
#                                                  unset
# Several may start at once (tests side by side, other users): a display is ours only when its lock
# file names our server. The server's log goes to RACER_XORG_LOG_DIR (default /tmp); `run` removes
# it when the command passed and names it on stderr when not.
#
# A server never outlives what it serves, however that ends (a stop signal, a closed terminal, a
# kill): `run`'s server ends with the script's shell, and `start`'s with OWNER. Each server has a
# session of its own (a Ctrl+C in the terminal reaches the programs on it, not the server: whoever
# started it stops it after them), and its parent's death ends it (SIGTERM): for `start` that parent
# is a keeper of its own session that watches OWNER and stops the server when OWNER has gone.
set -u
case ${BASH_SOURCE[0]} in */*) here=${BASH_SOURCE[0]%/*} ;; *) here=. ;; esac
[[ "$here" == /* ]] || here=$PWD/$here

xpid=""
xlog=""
xdisplay=""

# Whether process PID runs (a zombie has ended: its parent has yet to collect it).
alive() {
  local stat
  read -r stat 2>/dev/null < "/proc/$1/stat" || return 1
  stat=${stat##*) }
  [[ "$stat" != [ZX]* ]]
}

# The start time of process PID (clock ticks since boot): with the pid it names one process, as a
# pid alone may come round again. Empty when the process is gone.
started_at() {
  local stat fields
  started=
  read -r stat 2>/dev/null < "/proc/$1/stat" || return 1
  read -r -a fields <<< "${stat##*) }"
  started=${fields[19]:-}
}

# Starts a server as a child of this shell, in a session of its own, ended by the shell's death:
# sets xpid, xlog and xdisplay. A stop signal while it starts (the relay's $stop, or the keeper's)
# ends it and answers false with $stop set. No command substitution: `run` and `start` have the
# stop relay's traps set (scripts/stop_relay.sh says why).
launch() {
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
    setsid setpriv --pdeathsig TERM -- Xorg ":$n" -config "$here/xorg-dummy.conf" -configdir /nonexistent \
      -noreset -nolisten tcp -logfile "$log" +extension GLX +extension RANDR >/dev/null 2>&1 &
    pid=$!
    for ((i = 0; i < 200; i++)); do
      alive "$pid" || break
      [ -n "${stop:-}" ] && break
      # Another server may have taken the number first and answer: ours holds the lock.
      holder=
      read -r holder 2>/dev/null < "/tmp/.X$n-lock"
      if [ "$holder" = "$pid" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        xpid=$pid xlog=$log xdisplay=:$n
        # A stop that came as it answered: the caller runs nothing on it.
        [ -z "${stop:-}" ] && return 0
        break
      fi
      sleep 0.05
    done
    end_process "$pid"
    rm -f "$log"
    xpid="" xlog="" xdisplay=""
    [ -n "${stop:-}" ] && return 1
  done
  echo "could not start Xorg (see ${RACER_XORG_LOG_DIR:-/tmp}/racer-xorg-*.log)" >&2
  return 1
}

# Ends process PID (SIGTERM, a kill after five seconds) and looks until it has ended. Not bash's
# `wait`: after a trap it can lose a child's status and then wait for the others
# (scripts/stop_relay.sh); the shell collects the child in passing.
end_process() {
  local pid=$1 i
  kill "$pid" 2>/dev/null
  for ((i = 0; i < 100; i++)); do alive "$pid" || return 0; sleep 0.05; done
  kill -9 "$pid" 2>/dev/null
  for ((i = 0; i < 100; i++)); do alive "$pid" || return 0; sleep 0.05; done
  return 0
}

# Stops the server PID and looks until it has ended, only when the pid is still an Xorg process;
# a keeper of `start`'s that watched it ends then too, and is looked for until it has.
stop_server() {
  local comm= stat keeper= args=() i
  read -r comm 2>/dev/null < "/proc/$1/comm"
  [ "$comm" = "Xorg" ] || return 0
  read -r stat 2>/dev/null < "/proc/$1/stat"
  read -r _ keeper _ <<< "${stat##*) }"
  [ "$keeper" != "$$" ] && mapfile -d '' args 2>/dev/null < "/proc/$keeper/cmdline"
  end_process "$1"
  [[ "${args[1]:-}" == */xserver.sh && "${args[2]:-}" == keep ]] || return 0
  for ((i = 0; i < 100; i++)); do alive "$keeper" || return 0; sleep 0.05; done
  end_process "$keeper"
}

# `start`'s keeper, in a session of its own, its output the pipe `start` reads: starts the server,
# writes its exports, then watches both; when OWNER has gone (or the keeper is told to end:
# SIGTERM) it stops the server. Killed itself, its server gets SIGTERM from the kernel.
keep() {
  local owner=$1 since
  started_at "$owner"
  since=$started
  [ -n "$since" ] || exit 1
  stop=
  trap 'stop=TERM' TERM
  launch || exit 1
  printf 'export DISPLAY=%q; export RACER_XPID=%q; export RACER_XLOG=%q\n' "$xdisplay" "$xpid" "$xlog"
  # Nothing of the caller's stays open here: its read ends with the line.
  exec >/dev/null 2>&1 </dev/null
  # The owner has gone once it has ended (a zombie too) or its pid names another process.
  while [ -z "$stop" ] && alive "$xpid" && alive "$owner"; do
    started_at "$owner"
    [ "$started" = "$since" ] || break
    sleep 0.2
  done
  stop_server "$xpid"
  exit 0
}

# A stop while the server starts ends the script with its status, the server stopped, and nothing
# printed: the caller runs nothing on it.
start() {
  local owner=${1:-$PPID} fifo rw ready said keeper line tries=0
  source "$here/stop_relay.sh"
  if ! [[ "$owner" =~ ^[1-9][0-9]{0,9}$ ]] || ! alive "$owner"; then
    echo "usage: $0 start [OWNER]: OWNER is the process id the server lives as long as" >&2
    return 2
  fi
  until fifo=${TMPDIR:-/tmp}/xserver.$$.$RANDOM; mkfifo -m 600 "$fifo" 2>/dev/null; do
    ((++tries < 20)) || { echo "xserver.sh: cannot make a pipe in ${TMPDIR:-/tmp}" >&2; return 1; }
  done
  exec {rw}<>"$fifo" {ready}<"$fifo" {said}>"$fifo" {rw}>&-
  rm -f "$fifo"
  setsid bash "$here/xserver.sh" keep "$owner" >&"$said" {ready}<&- &
  keeper=$!
  exec {said}>&-
  while read -r -u "$ready" line; [ $? -gt 128 ] && [ -z "$stop" ]; do :; done
  exec {ready}<&-
  if [ -n "$stop" ] || [ -z "$line" ]; then
    # Told to end (or it could not start a server): it stops its server, if any, before it ends.
    relay_hold
    end_process "$keeper"
    [ -n "$stop" ] && exit_stopped
    return 1
  fi
  printf '%s\n' "$line"
}

# The server has a session of its own, as with `start`: a Ctrl+C in the terminal reaches the
# command and this script, which passes it on (scripts/stop_relay.sh), waits for the command's own
# end and only then stops the server, so the command ends in order on its display. The server is
# this shell's child and ends with it, however it ends. The log of a run that passed, or that a
# stop ended as asked, is removed; any other keeps it, named on stderr.
run() {
  [ $# -gt 0 ] || { echo "usage: $0 run CMD [ARG...]" >&2; return 2; }
  source "$here/stop_relay.sh"
  if ! command -v Xorg >/dev/null; then
    relay_run env -u DISPLAY "$@"
    return
  fi
  launch || { [ -n "$stop" ] && exit_stopped; return 1; }
  local status
  DISPLAY=$xdisplay relay_run "$@"
  status=$?
  relay_hold
  stop_server "$xpid"
  if [ "$status" = 0 ] || { [ "$stop" = INT ] && [ "$status" = 130 ]; } ||
     { [ "$stop" = TERM ] && [ "$status" = 143 ]; } || { [ "$stop" = HUP ] && [ "$status" = 129 ]; }; then
    rm -f "$xlog"
  else
    echo "xserver.sh: $1 ended with status $status: the server's log is $xlog" >&2
  fi
  return "$status"
}

case "${1:-}" in
  start) shift; start "$@" ;;
  stop)
    [ -n "${RACER_XPID:-}" ] || { echo "RACER_XPID is not set" >&2; exit 1; }
    stop_server "$RACER_XPID"
    ;;
  run) shift; run "$@" ;;
  keep) keep "$2" ;;
  *) echo "usage: $0 start [OWNER]|stop|run CMD..." >&2; exit 2 ;;
esac
