# The stop path of the scripts that start programs for the user (scripts/run.sh, launch.sh,
# cabinet.sh, setup.sh, test.sh, screenshot.sh, and `scripts/xserver.sh start` and `run`), sourced
# first thing: docs/architecture.md ("Stopping the programs") walks through it. Each script runs
# one program at a time beside its shell through a supervisor, scripts/relay.pl, and passes SIGINT,
# SIGTERM and SIGHUP (a closed terminal) on to it as they came. Ctrl+C in the terminal reaches that
# program as well as the scripts: racer takes every stop signal within a second of the first as
# that same stop, and only one a second or more later (a second Ctrl+C while the stop hangs) as the
# order to end at once. A stop signal the script was started ignoring (SIGHUP under nohup, SIGINT
# and SIGQUIT in a background job of a non-interactive shell) stays ignored, here and in every
# program it starts, and is never passed on.
#
#   relay_run CMD [ARG...]    runs CMD and waits for its end; the status is CMD's
#   relay_group CMD [ARG...]  relay_run for a program that leaves what it started running when it is
#                             stopped (ctest leaves its tests): CMD runs in a process group of its
#                             own, which holds the terminal meanwhile (so it never stops on it), a
#                             stop goes to the whole group, and the run ends once every process of
#                             the group has (scripts/relay.pl; one left 30 s after CMD's end is
#                             killed)
#   relay_step CMD [ARG...]   a step of a set-up: relay_run, then the script ends on a stop (with its
#                             status) or on CMD's failure (with CMD's status)
#   relay_start CMD [ARG...]  starts CMD and returns (--group first as relay_group); then
#   relay_wait_for MS [through]  waits up to MS milliseconds for its end: 0 when it has ended
#                             (`relay_status` its status), 1 when the time has passed, 2 when a
#                             stop came meanwhile (with `through`, the wait goes on then)
#   relay_wait                waits for its end, however long; the status is CMD's
#   $stop                     INT, TERM or HUP once a stop signal has come (the first), else empty
#   exit_stopped              ends the script with the first stop's status: 130, 143 or 129
#   relay_hold                from here on every stop signal (and SIGPIPE) is ignored, by this shell
#                             and by what it starts: a clean-up runs to its end whatever comes
#   relay_finish STATUS       the scripts' one clean-up, run from their EXIT trap (below)
#   server_start              starts the script's own headless server (scripts/xserver.sh start,
#                             owned by the script): DISPLAY, RACER_XPID and RACER_XLOG set; false,
#                             with $stop set when a stop cut it short
#   absolute DIR              sets `dir` to the folder DIR as an absolute path (a relative one is
#                             taken below the current folder), the shell's own folder unchanged;
#                             false when there is no such folder
#
# No command substitution in a shell once these traps are set: bash fails to parse a trap that runs
# while it expands one, and the stop is lost. No named pipe either: its outside `rm` sits in the
# terminal's process group, where the same Ctrl+C can end it first. A handler never fails: under
# `set -e` a failing trap would end the script where it stands, its clean-up not yet set.
# This folder as an absolute path: the scripts change folder, and the clean-up runs wherever they
# end.
relay_here=${BASH_SOURCE[0]%/*}
[ "$relay_here" != "${BASH_SOURCE[0]}" ] || relay_here=.
[[ "$relay_here" == /* ]] || relay_here=$PWD/$relay_here
source "$relay_here/proc_state.sh" || return 1
relay_pl=$relay_here/relay.pl

# How long the clean-up gives a program it ends (a stop passed on) before it is killed.
RELAY_END_GRACE_MS=5000

child=
stop=
stops=0
pass_on() {
  [ -n "$stop" ] || stop=$1
  ((++stops))
  if [ -n "$child" ]; then kill -s "$1" "$child" 2>/dev/null || :; fi
  return 0
}

# The stop signals this shell was started ignoring: bit N-1 of /proc's SigIgn mask is signal N.
# bash cannot trap them (a trap on one is silently not set), and scripts/relay.pl keeps them
# ignored in the programs.
relay_ignored=
relay_mask=0
while read -r relay_key relay_value; do
  [ "$relay_key" = SigIgn: ] && relay_mask=$((16#$relay_value))
done < "/proc/$BASHPID/status"
for relay_signal in HUP:1 INT:2 QUIT:3 TERM:15; do
  if ((relay_mask >> (${relay_signal#*:} - 1) & 1)); then
    relay_ignored+=${relay_ignored:+,}${relay_signal%:*}
  fi
done
: "${relay_ignored:=-}"
unset relay_key relay_value relay_mask relay_signal
trap 'pass_on INT' INT
trap 'pass_on TERM' TERM
trap 'pass_on HUP' HUP

exit_stopped() {
  case $stop in
    INT) exit 130 ;;
    HUP) exit 129 ;;
    *) exit 143 ;;
  esac
}

# The supervisor, a coprocess: bash gives it two pipes without naming them in the file system. The
# shell keeps copies of its own at once (relay_msgs, relay_ctl) and closes bash's, which bash would
# close itself, and forget, once the coprocess ends: the supervisor waits for the end of the
# control pipe before it does, so the copies are always made in time. The program's input and
# output are the script's (relay_in and relay_out carry them past the coprocess's pipes).
relay_pid=
relay_status=
relay_program=
relay_mode=
relay_start() {
  local r w in out line
  relay_mode=plain
  if [ "${1:-}" = --group ]; then relay_mode=group; shift; fi
  relay_pid= relay_status= relay_program= relay_msgs= relay_ctl=
  # A script started with its input or output closed gives the program /dev/null in its place.
  { exec {in}<&0; } 2>/dev/null || exec {in}</dev/null
  { exec {out}>&1; } 2>/dev/null || exec {out}>/dev/null
  coproc RELAY_CO { exec perl "$relay_pl" "$relay_mode" "$relay_ignored" "$@" 3<&0 4>&1 <&"$in" >&"$out" {in}<&- {out}>&-; }
  r=${RELAY_CO[0]:-} w=${RELAY_CO[1]:-}
  relay_pid=${RELAY_CO_PID:-}
  exec {in}<&- {out}>&-
  if [ -z "$r" ] || [ -z "$w" ] || [ -z "$relay_pid" ]; then
    # Gone already: killed as it started.
    relay_pid= relay_status=137
    return 1
  fi
  exec {relay_msgs}<&"$r" {relay_ctl}>&"$w" {r}<&- {w}>&-
  # A stop that comes before the program runs waits in $stop, and goes to it then.
  while read -r -u "$relay_msgs" line; [ $? -gt 128 ]; do :; done
  if [[ "$line" != running\ * ]]; then
    relay_done 137
    return 1
  fi
  relay_program=${line#running }
  child=$relay_pid
  if [ -n "$stop" ]; then kill -s "$stop" "$child" 2>/dev/null || :; fi
  return 0
}

# The end of a relay: its status kept, the pipes closed, and the supervisor looked for until it has
# ended (it ends once the control pipe has), so that nothing of the run is left when the caller
# goes on. A relay that ended without its status line was killed: 137.
relay_done() {
  local line i
  relay_status=$1
  [[ "$relay_status" =~ ^[0-9]+$ ]] || relay_status=137
  child=
  exec {relay_ctl}>&-
  while read -r -u "$relay_msgs" line; [ $? -gt 128 ]; do :; done
  exec {relay_msgs}<&-
  for ((i = 0; i < 1000; i++)); do
    proc_alive "$relay_pid" || break
    ((i < 50)) || sleep 0.01
  done
  relay_pid=
}

# Reads the relay's next line for up to SECONDS ("" for no bound): 0 once the status has come, 1
# when the time has passed, 2 when a stop signal came during the wait.
relay_read() {
  local line got seen=$stops
  if [ -n "$1" ]; then read -r -t "$1" -u "$relay_msgs" line; else read -r -u "$relay_msgs" line; fi
  got=$?
  if [ "$got" = 0 ] && [[ "$line" == status\ * ]]; then relay_done "${line#status }"; return 0; fi
  # A stop the relay passed on (bash resumes a read that a trap cut short: this line ends the
  # wait), which for relay_group's group may have come from the terminal and not reached the shell.
  if [ "$got" = 0 ] && [[ "$line" == stop\ * ]]; then
    [ -n "$stop" ] || [ "$relay_mode" != group ] || [ -n "$relay_ending" ] || stop=${line#stop }
    ((++stops))
    return 2
  fi
  # The end of the pipe without a status: the relay was killed.
  if [ "$got" -le 128 ]; then relay_done 137; return 0; fi
  [ "$stops" = "$seen" ] && return 1
  return 2
}

# The waits read at most RELAY_LOOK_MS at a time, so that a stop whose line never comes (a relay
# that was killed) still ends them.
RELAY_LOOK_MS=1000
relay_wait_for() {
  [ -n "$relay_pid" ] || return 0
  local now left deadline through=${2:-}
  now=${EPOCHREALTIME/[.,]/}
  deadline=$((now + $1 * 1000))
  while :; do
    now=${EPOCHREALTIME/[.,]/}
    left=$((deadline - now))
    ((left > 0)) || return 1
    ((left < RELAY_LOOK_MS * 1000)) || left=$((RELAY_LOOK_MS * 1000))
    printf -v left '%d.%06d' $((left / 1000000)) $((left % 1000000))
    relay_read "$left"
    case $? in
      0) return 0 ;;
      2) [ -n "$through" ] || return 2 ;;
    esac
  done
}

relay_wait() {
  while [ -n "$relay_pid" ]; do relay_read ""; done
  return "$relay_status"
}

relay_run() {
  relay_start "$@" || return "$relay_status"
  relay_wait
}

relay_group() {
  relay_run --group "$@"
}

relay_step() {
  relay_run "$@"
  local status=$?
  [ -n "$stop" ] && exit_stopped
  [ "$status" = 0 ] || exit "$status"
}

# Ends the program that still runs, if any: a stop passed on (SIGTERM when none came), then
# RELAY_END_GRACE_MS for its end, then it is killed (what is left of a relay_group's group goes
# after the supervisor's own grace).
# The relay's line for the SIGTERM sent here is no stop of the script's.
relay_ending=
relay_end() {
  [ -n "$relay_pid" ] || return 0
  relay_ending=1
  [ -n "$stop" ] || kill -s TERM "$relay_pid" 2>/dev/null
  relay_wait_for "$RELAY_END_GRACE_MS" through || { kill -KILL "$relay_program" 2>/dev/null; relay_wait; }
  relay_ending=
}

absolute() {
  local here=$PWD
  CDPATH= cd -- "$1" 2>/dev/null || return 1
  dir=$PWD
  cd -- "$here"
}

# A stop that comes during the clean-up is the same stop: nothing may cut the clean-up short, and
# what it runs (the server's stop) ignores the signals too, as an ignored signal is inherited. A
# reader of the script's output that has gone (a closed terminal's tee, `| head`) makes its writes
# fail rather than end it.
relay_hold() { trap '' INT TERM HUP PIPE; }

# The script's own headless server, owned by the script (scripts/xserver.sh start $$): its exports
# go through a file below server_dir (the build folder, or the script's work folder), as no
# command substitution may run here. The clean-up stops it, and reads the file itself when a stop
# cut the start short after the server had written it.
server_dir=
server=
server_exports=
server_start() {
  server_exports=$server_dir/xserver-exports.$$
  relay_run bash "$relay_here/xserver.sh" start $$ > "$server_exports" || return 1
  [ -z "$stop" ] || return 1
  source "$server_exports" || return 1
  server=$RACER_XPID
  rm -f "$server_exports"
  server_exports=
}

# The one clean-up, from the scripts' EXIT trap, however they end: it runs to its end whatever
# signals come. The program still running is ended (relay_end), the script's own server stopped,
# and its log removed when the script passed and named on stderr when not (server_log=keep keeps
# it unnamed, as scripts/launch.sh keeps the last few in the build folder); then the script's own
# `finish_more`, if it defines one; then the script ends with the stop's status, else STATUS.
server_log=
relay_finish() {
  local status=$1
  relay_hold
  relay_end
  if [ -n "$server_exports" ]; then
    if [ -z "$server" ] && [ -s "$server_exports" ]; then source "$server_exports" && server=${RACER_XPID:-}; fi
    rm -f "$server_exports"
  fi
  if [ -n "$server" ]; then
    RACER_XPID=$server bash "$relay_here/xserver.sh" stop
    if [ "$server_log" = keep ]; then
      :
    elif [ "$status" = 0 ] && [ -z "$stop" ]; then
      rm -f "$RACER_XLOG"
    else
      echo "${0##*/}: the headless server's log is $RACER_XLOG" >&2
    fi
  fi
  if declare -F finish_more >/dev/null; then finish_more "$status"; fi
  [ -n "$stop" ] && exit_stopped
  exit "$status"
}
