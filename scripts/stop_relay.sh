# The stop path of the scripts that start programs for the user (scripts/run.sh, launch.sh,
# cabinet.sh, setup.sh, test.sh, screenshot.sh, and `scripts/xserver.sh start` and `run`), sourced
# before they start anything: docs/architecture.md ("Stopping the programs") walks through it.
#
# A script started by a user (or by any program other than these scripts) runs each program under
# dumb-init, in a session of its own: the script's traps pass every SIGINT, SIGTERM and SIGHUP on to
# dumb-init, which sends it once to the program's whole process group, and Ctrl+Z (SIGTSTP) stops
# that group and the script alike (`fg` goes on with both). Nothing else reaches the program: the
# terminal's signals go to the script's group, never to the program's, which has no terminal and so
# never stops on it (`stty tostop`). A script started by one of these scripts (its parent is the
# other's dumb-init, or the other script itself) is in that program's group already: each stop
# reaches it and its programs from there, once, so it runs them directly and passes nothing on.
# A stop signal the script was started ignoring (SIGHUP under nohup) cannot be trapped and so is
# never passed on.
#
#   relay_run CMD [ARG...]    runs CMD and waits for its end; the status is CMD's
#   relay_step CMD [ARG...]   relay_run, then the script ends on a stop (with its status) or on
#                             CMD's failure (with CMD's status)
#   relay_start CMD [ARG...]  starts CMD under dumb-init and returns once it runs; then
#   relay_wait_for MS [through]  waits up to MS milliseconds for its end: 0 when it has ended
#                             (`relay_status` its status), 1 when the time has passed, 2 when a
#                             stop came meanwhile (with `through`, the wait goes on then)
#   relay_wait                waits for its end, however long; the status is CMD's
#   relay_end                 ends CMD if it still runs: SIGTERM unless a stop was passed on, a
#                             kill 5 s later
#   $stop                     INT, TERM or HUP once a stop signal has come (the first), else empty
#   exit_stopped              ends the script with the first stop's status: 130, 143 or 129
#   relay_hold                from here on every stop signal (and SIGPIPE) is ignored, by this shell
#                             and by what it starts: a clean-up runs to its end whatever comes
#   relay_finish STATUS       the scripts' one clean-up, run from their EXIT trap (below)
#   server_start              starts the script's own headless server (scripts/xserver.sh start,
#                             owned by the script): DISPLAY, RACER_XPID and RACER_XLOG set
#   absolute DIR              sets `dir` to the folder DIR as an absolute path; false when there is
#                             no such folder
#
# A program whose supervisor has ended (dumb-init sends what is left of the group SIGTERM as its
# program ends) has the rest of its group looked for until it has gone, and killed 30 s on; one
# whose supervisor was killed outright gets the SIGTERM from here. Killed itself, the script takes
# its program with it: dumb-init gets SIGTERM at the script's death and passes it on.
relay_here=${BASH_SOURCE[0]%/*}
[ "$relay_here" != "${BASH_SOURCE[0]}" ] || relay_here=.
[[ "$relay_here" == /* ]] || relay_here=$PWD/$relay_here
source "$relay_here/proc_state.sh" || return 1
# A pipe nobody writes into: `read -t` on it is a pause that is no child process of the script's
# (one in the terminal's process group would take the terminal's signals too).
exec {relay_tick}<> <(:)
relay_nap() { read -r -t "$1" -u "$relay_tick" _; return 0; }

stop= stops=0 step= program= relay_status= relay_inner=
[ "${RACER_STOPS_FROM:-}" = "$PPID" ] && relay_inner=1
export RACER_STOPS_FROM=$$
relay_pass() { [ -z "$program" ] || kill -s "$1" "$step" 2>/dev/null; return 0; }
relay_stop() { [ -n "$stop" ] || stop=$1; ((++stops)); relay_pass "$1"; }
for relay_signal in INT TERM HUP; do trap "relay_stop $relay_signal" "$relay_signal"; done
# Ctrl+Z: the program's group stops (dumb-init stops it and itself), then the script; `fg` continues
# the script, which continues the rest. (No trap on SIGCONT: with one, bash loses the SIGHUP that a
# closed terminal sends with it.)
[ -n "$relay_inner" ] || trap 'relay_pass TSTP; kill -s STOP $$; relay_pass CONT' TSTP

exit_stopped() { case $stop in INT) exit 130 ;; HUP) exit 129 ;; *) exit 143 ;; esac; }

relay_start() {
  local in out c comm
  { exec {in}<&0; } 2>/dev/null || exec {in}</dev/null
  { exec {out}>&1; } 2>/dev/null || exec {out}>/dev/null
  ( RACER_STOPS_FROM=$BASHPID exec setsid setpriv --pdeathsig TERM dumb-init -- "$@" ) <&"$in" >&"$out" &
  step=$! program= relay_status=
  exec {in}<&- {out}>&-
  # It runs once dumb-init's child leads a session of its own and has become the program: from
  # then on a stop passed on reaches it, and one that came before goes now.
  while proc_alive "$step"; do
    c= comm=
    read -r c _ 2>/dev/null < "/proc/$step/task/$step/children"
    proc_stat "$c" && [ "${proc[3]}" = "$c" ] && read -r comm 2>/dev/null < "/proc/$c/comm" && [ "$comm" != dumb-init ] && { program=$c; break; }
    relay_nap 0.002
  done
  [ -z "$stop" ] || relay_pass "$stop"
}

relay_wait() {
  local i
  while [ -n "$step" ]; do
    wait "$step"
    relay_status=$?
    proc_alive "$step" && continue
    # A trap cut the wait short as the supervisor ended: bash keeps the status for the next.
    ((relay_status <= 128)) || { wait "$step"; relay_status=$?; }
    if [ -n "$program" ] && kill -0 -- "-$program" 2>/dev/null; then
      [ "$relay_status" != 137 ] || kill -s TERM -- "-$program" 2>/dev/null
      for ((i = 0; i < 3000; i++)); do kill -0 -- "-$program" 2>/dev/null || break; relay_nap 0.01; done
      kill -s KILL -- "-$program" 2>/dev/null
    fi
    step= program=
  done
  return "$relay_status"
}

relay_wait_for() {
  local seen=$stops i
  for ((i = 0; i < $1; i += 20)); do
    proc_alive "$step" || { relay_wait; return 0; }
    [ "$stops" = "$seen" ] || [ -n "${2:-}" ] || return 2
    relay_nap 0.02
  done
  return 1
}

# Inside another script's program, or before the set-up has installed dumb-init: in the foreground.
relay_run() {
  if [ -n "$relay_inner" ] || ! command -v dumb-init >/dev/null; then "$@"; return; fi
  relay_start "$@"
  relay_wait
}

relay_step() { relay_run "$@"; local status=$?; [ -z "$stop" ] || exit_stopped; [ "$status" = 0 ] || exit "$status"; }

relay_end() {
  [ -n "$step" ] || return 0
  [ -n "$stop" ] || kill -s TERM "$step" 2>/dev/null
  relay_wait_for 5000 through || { [ -z "$program" ] || kill -s KILL -- "-$program"; kill -s KILL "$step"; relay_wait; } 2>/dev/null
}

absolute() { local here=$PWD; CDPATH= cd -- "$1" 2>/dev/null || return 1; dir=$PWD; cd -- "$here"; }

relay_hold() { trap '' INT TERM HUP PIPE; }

# The script's own headless server: its exports go through a file below server_dir (the build
# folder, or the script's work folder). The clean-up stops it, and reads the file itself when a
# stop cut the start short after the server had written it.
server_dir= server= server_exports= server_log=
server_start() {
  server_exports=$server_dir/xserver-exports.$$
  relay_run bash "$relay_here/xserver.sh" start $$ > "$server_exports" || return 1
  [ -z "$stop" ] || return 1
  source "$server_exports" || return 1
  server=$RACER_XPID server_exports=
  rm -f "$server_dir/xserver-exports.$$"
}

# The one clean-up, from the scripts' EXIT trap, however they end: the program still running is
# ended, the script's own server stopped, and its log removed when the script passed or a stop
# ended it, named on stderr when not (server_log=keep keeps it unnamed, as scripts/launch.sh keeps
# the last few in the build folder); then the script's own `finish_more`, if it defines one; then
# the script ends with the stop's status, else STATUS.
relay_finish() {
  local status=$1
  relay_hold
  relay_end
  [ -z "$server_exports" ] || [ -n "$server" ] || ! [ -s "$server_exports" ] || { source "$server_exports" && server=${RACER_XPID:-}; }
  [ -z "$server_exports" ] || rm -f "$server_exports"
  if [ -n "$server" ]; then
    RACER_XPID=$server bash "$relay_here/xserver.sh" stop
    if [ "$server_log" = keep ]; then :
    elif [ "$status" = 0 ] || [ -n "$stop" ]; then rm -f "$RACER_XLOG"
    else echo "${0##*/}: the headless server's log is $RACER_XLOG" >&2; fi
  fi
  if declare -F finish_more >/dev/null; then finish_more "$status"; fi
  [ -n "$stop" ] && exit_stopped
  exit "$status"
}
