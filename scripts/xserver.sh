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
source "$here/proc_state.sh" || exit 1

# The displays tried, and how long a server may take to answer on one (in LOOK_S steps).
FIRST_DISPLAY=20
LAST_DISPLAY=99
LOOK_S=0.05
ANSWER_LOOKS=200
# How often the keeper looks at its owner and its server.
KEEPER_LOOK_S=0.2

xpid=""
xlog=""
xdisplay=""

# Starts a server as a child of this shell, in a session of its own, ended by the shell's death:
# sets xpid, xlog and xdisplay. A display another server holds is passed over; a server that fails
# by itself ends the search with its log kept and named. A stop signal while it starts (the relay's
# $stop, or the keeper's) ends it and answers false with $stop set. No command substitution: `run`
# and `start` have the stop relay's traps set (scripts/stop_relay.sh says why).
launch() {
  command -v Xorg >/dev/null || { echo "Xorg is not installed" >&2; return 1; }
  local logs=${RACER_XORG_LOG_DIR:-/tmp} n i pid log holder
  # The log's path is absolute: its callers change folder before they remove it.
  [[ "$logs" == /* ]] || logs=$PWD/$logs
  if ! [ -d "$logs" ] || ! [ -w "$logs" ]; then
    echo "xserver.sh: RACER_XORG_LOG_DIR is not a folder this user may write in: $logs" >&2
    return 1
  fi
  for ((n = FIRST_DISPLAY; n <= LAST_DISPLAY; n++)); do
    # A lock whose server is gone is stale: Xorg clears it itself.
    holder=
    read -r holder 2>/dev/null < "/tmp/.X$n-lock"
    [ -n "$holder" ] && kill -0 "$holder" 2>/dev/null && continue
    # A name nothing has: Xorg keeps an existing log file beside it as .old.
    log=$logs/racer-xorg-$n.$$-$RANDOM.log
    [ -e "$log" ] && continue
    setsid setpriv --pdeathsig TERM -- Xorg ":$n" -config "$here/xorg-dummy.conf" -configdir /nonexistent \
      -noreset -nolisten tcp -logfile "$log" +extension GLX +extension RANDR >/dev/null 2>&1 &
    pid=$!
    for ((i = 0; i < ANSWER_LOOKS; i++)); do
      proc_alive "$pid" || break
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
      sleep "$LOOK_S"
    done
    end_process "$pid"
    xpid="" xlog="" xdisplay=""
    if [ -n "${stop:-}" ]; then rm -f "$log"; return 1; fi
    # Another server took the number as ours started: the next one.
    holder=
    read -r holder 2>/dev/null < "/tmp/.X$n-lock"
    if [ -n "$holder" ] && [ "$holder" != "$pid" ] && kill -0 "$holder" 2>/dev/null; then
      rm -f "$log"
      continue
    fi
    echo "could not start Xorg on :$n (see $log)" >&2
    return 1
  done
  echo "could not start Xorg: every display from :$FIRST_DISPLAY to :$LAST_DISPLAY is taken" >&2
  return 1
}

# Ends process PID (SIGTERM, a kill after END_LOOKS looks) and looks until it has ended. Not bash's
# `wait`: after a trap it can lose a child's status and then wait for the others
# (scripts/stop_relay.sh); the shell collects the child in passing.
END_LOOKS=100
end_process() {
  local pid=$1 i
  kill "$pid" 2>/dev/null
  for ((i = 0; i < END_LOOKS; i++)); do proc_alive "$pid" || return 0; sleep "$LOOK_S"; done
  kill -9 "$pid" 2>/dev/null
  for ((i = 0; i < END_LOOKS; i++)); do proc_alive "$pid" || return 0; sleep "$LOOK_S"; done
  return 0
}

# Whether PID is a headless server of this script's: Xorg with its configuration.
ours() {
  local comm= arg
  read -r comm 2>/dev/null < "/proc/$1/comm"
  [ "$comm" = Xorg ] || return 1
  while IFS= read -r -d '' arg; do [ "$arg" -ef "$here/xorg-dummy.conf" ] && return 0; done 2>/dev/null < "/proc/$1/cmdline"
  return 1
}

# Stops the server PID and looks until it has ended, only when the pid is still an Xorg process.
# The keeper of a server that `start` started is the server's parent and leads a session of its
# own (`run`'s server is the running script's child): it ends once its server has, and is looked
# for until it has.
stop_server() {
  local keeper= i
  ours "$1" || return 0
  proc_stat "$1" && keeper=${proc[1]}
  [ -n "$keeper" ] && [ "$keeper" != "$$" ] && proc_stat "$keeper" && [ "${proc[3]}" = "$keeper" ] || keeper=
  end_process "$1"
  [ -n "$keeper" ] || return 0
  for ((i = 0; i < END_LOOKS; i++)); do proc_alive "$keeper" || return 0; sleep "$LOOK_S"; done
  end_process "$keeper"
}

# `start`'s keeper, in a session of its own, its output the pipe `start` reads: starts the server,
# writes its exports, then watches both; when OWNER has gone it stops the server. Told to end
# (SIGTERM: a stop came while `start` waited for the exports, which nobody then reads) it stops the
# server and removes its log too. Killed itself, its server gets SIGTERM from the kernel.
keep() {
  local owner=${1:-} since
  check_owner "$owner" || exit 2
  since=${proc[19]}
  stop=
  trap 'stop=TERM' TERM
  launch || exit 1
  printf 'export DISPLAY=%q; export RACER_XPID=%q; export RACER_XLOG=%q\n' "$xdisplay" "$xpid" "$xlog"
  # Nothing of the caller's stays open here: its read ends with the line.
  exec >/dev/null 2>&1 </dev/null
  # The owner has gone once it has ended (a zombie too) or its pid names another process.
  while [ -z "$stop" ] && proc_alive "$xpid" && proc_alive "$owner" && [ "${proc[19]}" = "$since" ]; do
    sleep "$KEEPER_LOOK_S"
  done
  stop_server "$xpid"
  [ -z "$stop" ] || rm -f "$xlog"
  exit 0
}

# The caller `start` serves by default: its parent, or further up past every process that writes
# into the same pipe as `start` (the subshell of a command substitution such as
# `$(bash scripts/xserver.sh start || echo failed)` does, and ends as soon as `start` has). Output
# into a pipe must reach the owner: one that holds no end of it (`$(start | cat)`, whose subshell
# ends at once) cannot be told, and is left empty.
caller() {
  local fd
  owner=$PPID
  [ -p /proc/$$/fd/1 ] || return 0
  while [ /proc/$$/fd/1 -ef "/proc/$owner/fd/1" ] && proc_stat "$owner" && [ "${proc[1]}" -gt 1 ]; do
    owner=${proc[1]}
  done
  for fd in /proc/"$owner"/fd/*; do [ "$fd" -ef /proc/$$/fd/1 ] && return 0; done 2>/dev/null
  owner=
}

# OWNER as `start` and `keep` take it: a running process other than init.
check_owner() {
  if ! [[ "$1" =~ ^[1-9][0-9]{0,9}$ ]] || ! proc_alive "$1"; then
    echo "xserver.sh: OWNER is the process id the server lives as long as (a running process): '$1' is none" >&2
    return 2
  fi
  if [ "$1" = 1 ]; then
    echo "xserver.sh: OWNER 1 is the init process, which never ends: name the process the server serves" >&2
    return 2
  fi
}

# A stop while the server starts ends the script with its status, the server stopped, its log
# removed, and nothing printed: the caller runs nothing on it.
start() {
  local owner=${1-} keeper r w ready line= part got
  if [ $# = 0 ]; then
    caller
    if [ -z "$owner" ]; then
      echo "xserver.sh: the process the server serves cannot be told from here (the output goes to another program): name it, start OWNER" >&2
      return 2
    fi
  fi
  check_owner "$owner" || return 2
  source "$here/stop_relay.sh"
  # The keeper's first line, through a coprocess's pipe (no named pipe: scripts/stop_relay.sh).
  coproc XKEEPER { exec setsid bash "$here/xserver.sh" keep "$owner"; }
  r=${XKEEPER[0]:-} w=${XKEEPER[1]:-} keeper=${XKEEPER_PID:-}
  [ -n "$r" ] && [ -n "$w" ] || return 1
  exec {ready}<&"$r" {r}<&- {w}>&-
  # A wait of a tenth of a second at a time (bash takes a read up again after a trap), what a wait
  # that ran out had read of the line kept.
  while [ -z "$stop" ]; do
    part=
    read -r -t 0.1 -u "$ready" part
    got=$?
    line+=$part
    ((got > 128)) || break
  done
  exec {ready}<&-
  if [ -n "$stop" ] || [ -z "$line" ]; then
    # Told to end (or it could not start a server): it stops its server, if any, before it ends.
    relay_hold
    [ -n "$keeper" ] && end_process "$keeper"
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
  # What a shell answers for a command it cannot run, before a server is started for it.
  if ! command -v -- "$1" >/dev/null; then
    [[ "$1" == */* && -e "$1" ]] && { echo "xserver.sh: $1: not a program" >&2; return 126; }
    echo "xserver.sh: $1: no such program" >&2
    return 127
  fi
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
  # Two stops close together may reach the command in either order.
  if [ "$status" = 0 ] || { [ -n "$stop" ] && ((status == 129 || status == 130 || status == 143)); }; then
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
    [[ "$RACER_XPID" =~ ^[1-9][0-9]{0,9}$ ]] || { echo "RACER_XPID is not a process id: '$RACER_XPID'" >&2; exit 2; }
    # One that has ended already is stopped; any other process is left alone.
    if proc_alive "$RACER_XPID" && ! ours "$RACER_XPID"; then
      echo "xserver.sh: RACER_XPID $RACER_XPID is not a headless server this script started" >&2
      exit 2
    fi
    stop_server "$RACER_XPID"
    ;;
  run) shift; run "$@" ;;
  keep) keep "${2-}" ;;
  *) echo "usage: $0 start [OWNER]|stop|run CMD..." >&2; exit 2 ;;
esac
