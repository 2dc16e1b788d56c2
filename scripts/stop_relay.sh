# The stop path of the scripts that start programs for the user (scripts/run.sh, launch.sh,
# cabinet.sh, setup.sh, test.sh, screenshot.sh, and `scripts/xserver.sh start` and `run`), sourced
# before they start anything: docs/architecture.md ("Stopping the programs") walks through it.
#
# A script a user starts (from a terminal, nohup, cron, a service manager or a program of the
# user's own) runs each program under dumb-init, in a session of its own: the script's traps pass
# every SIGINT, SIGTERM and SIGHUP on to dumb-init, which sends it once to the program's whole
# process group, and Ctrl+Z (SIGTSTP) stops that group and the script alike (`fg` goes on with
# both). Nothing else reaches the program: the terminal's signals go to the script's group, never
# to the program's, which has no terminal and so never stops on it (`stty tostop`). A script inside
# such a program, at any depth (its process group is the program's), runs its programs in that
# group and passes nothing on: each stop and each SIGSTOP reaches them from there, once.
# A stop signal the script was started ignoring (SIGHUP under nohup) cannot be trapped and so is
# never passed on; its programs start ignoring it too.
#
# The program is the child of a waiter (scripts/relay_waiter.sh), which tells the script through a
# pipe when it runs and how it ended: a `read`, which bash takes up again after a trap has run,
# where bash's `wait` could lose the status to a trap that came as the program ended.
#
#   relay_run CMD [ARG...]    runs CMD and waits for its end; the status is CMD's
#   relay_step CMD [ARG...]   relay_run, then the script ends on a stop (with its status) or on
#                             CMD's failure (with CMD's status)
#   relay_start CMD [ARG...]  starts CMD and returns once it runs; then
#   relay_wait_for MS [through]  waits up to MS milliseconds for its end: 0 when it has ended
#                             (`relay_status` its status), 1 when the time has passed, 2 when a
#                             stop has come, before the wait or during it (with `through`, the wait
#                             goes on then)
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
# No command or process substitution once the traps are set: bash reads a substitution's text again
# as it runs it, and a trap taken meanwhile is read as if part of it, fails, and the stop is lost
# (bash 5.2); and a command substitution's subshell is in the script's process group, so a Ctrl+C
# ends it too, and the script would go on with what it had printed so far.
#
# dumb-init sends SIGTERM to what is left of the program's group when the program ends; the script
# looks for the rest of the group until it has gone, and kills it 30 s on. Killed itself, even
# while stopped, the script takes its program with it: the waiter continues it and ends it.
relay_here=${BASH_SOURCE[0]%/*}
[ "$relay_here" != "${BASH_SOURCE[0]}" ] || relay_here=.
[[ "$relay_here" == /* ]] || relay_here=$PWD/$relay_here
source "$relay_here/proc_state.sh" || return 1
# A pipe nobody writes into: `read -t` on it is a pause that is no child process of the script's
# (one in the terminal's process group would take the terminal's signals too).
exec {relay_tick}<> <(:)
relay_nap() { read -r -t "$1" -u "$relay_tick" _; return 0; }

stop= step= program= relay_status=0 relay_fd= relay_inner=
# Inside another script's program: this shell's process group is that program's, whose leader's
# parent is the dumb-init that RACER_STOPS_FROM names (a value inherited from elsewhere names no
# such process).
proc_stat $$ && proc_stat "${proc[2]}" && [ "${proc[1]}" = "${RACER_STOPS_FROM:-}" ] &&
  read -r relay_inner 2>/dev/null < "/proc/${proc[1]}/comm" && [ "$relay_inner" = dumb-init ] || relay_inner=
# The stop signals this shell was started ignoring, as `trap` commands: they cannot be trapped, and
# its programs start ignoring them too.
relay_ignored=$(trap -p HUP INT)
relay_pass() { [ -z "$program" ] || kill -s "$1" "$step" 2>/dev/null; return 0; }
relay_stop() { [ -n "$stop" ] || stop=$1; relay_pass "$1"; }
for relay_signal in INT TERM HUP; do trap "relay_stop $relay_signal" "$relay_signal"; done
# Ctrl+Z: the program's group stops (dumb-init stops it and itself), then the script; `fg` continues
# the script, which continues the rest. (No trap on SIGCONT: with one, bash loses the SIGHUP that a
# closed terminal sends with it.)
[ -n "$relay_inner" ] || trap 'relay_pass TSTP; kill -s STOP $$; relay_pass CONT' TSTP

relay_code() { case $stop in INT) return 130 ;; HUP) return 129 ;; *) return 143 ;; esac; }
# The status given outright: a bare `exit` in a trap (the clean-up's) ends with the status from before it.
exit_stopped() { relay_code; exit "$?"; }

# A program's input and output: the script's, /dev/null where the script has none.
relay_io() { { exec {in}<&0; } 2>/dev/null || exec {in}</dev/null; { exec {out}>&1; } 2>/dev/null || exec {out}>/dev/null; }

relay_start() {
  local in out r w me=$BASHPID session=(setsid)
  [ -n "$relay_inner" ] || command -v dumb-init >/dev/null ||
    { echo "${0##*/}: dumb-init is not installed (Debian's package dumb-init): bash scripts/setup.sh installs it" >&2; return 1; }
  relay_io
  # The waiter is this shell's child, in a session of its own when it supervises: neither the
  # terminal's signals nor a kill of the script's job reach it then.
  [ -z "$relay_inner" ] || session=()
  # A coprocess, not a process substitution: bash reads a substitution's text again as it runs it,
  # and a trap taken then is read as part of it (the stop is lost). The shell closes a coprocess's
  # pipes once it has collected it: the waiter starts when this shell has its own copy of the one it
  # reads and has closed the other (the script's death closes it too; the waiter then ends at once).
  coproc RELAY_WAITER { read -r _; exec 3>&1 >&"$out" <&"$in" {out}>&- {in}<&-
    exec "${session[@]}" setpriv --pdeathsig USR1 bash "$relay_here/relay_waiter.sh" "$me" "$relay_inner" "$relay_ignored" "$@"; }
  r=${RELAY_WAITER[0]:-} w=${RELAY_WAITER[1]:-}
  # Gone already (a closed terminal's SIGHUP ends it as it waits): its status is then a kill's.
  { exec {relay_fd}<&"$r"; } 2>/dev/null || exec {relay_fd}</dev/null
  [ -z "$w" ] || exec {w}>&-
  [ -z "$r" ] || exec {r}<&-
  exec {in}<&- {out}>&-
  read -r -u "$relay_fd" step; read -r -u "$relay_fd" program
  # A stop that came before the program ran goes now.
  [ -z "$stop" ] || relay_pass "$stop"
}

# The program's end: its status from the waiter (none when the waiter was killed: 137), then what
# is left of the program's group, looked for until it has gone and killed 30 s on.
relay_ended() {
  local i
  relay_status=${relay_status:-137}
  if [ -n "$program" ] && kill -0 -- "-$program" 2>/dev/null; then
    [ "$relay_status" != 137 ] || kill -s TERM -- "-$program" 2>/dev/null
    for ((i = 0; i < 3000; i++)); do kill -0 -- "-$program" 2>/dev/null || break; relay_nap 0.01; done
    kill -s KILL -- "-$program" 2>/dev/null
  fi
  exec {relay_fd}<&-
  step= program= relay_fd=
}

# bash takes a `read` up again after a trap has run: no stop cuts these short, and none is missed.
relay_wait() { [ -z "$relay_fd" ] || { read -r -u "$relay_fd" relay_status; relay_ended; }; return "$relay_status"; }
relay_wait_for() {
  local i
  for ((i = 0; i < $1; i += 100)); do
    [ -z "$stop" ] || [ -n "${2:-}" ] || return 2
    read -r -t 0.1 -u "$relay_fd" relay_status
    (($? > 128)) || { relay_ended; return 0; }
  done
  return 1
}

# Inside another script's program the program runs in the foreground, in that program's group, and
# gets SIGTERM should the script be killed outright; so too before the set-up has installed dumb-init.
# There a stop that has come already has reached the group, not a program started after it: none is.
relay_run() {
  local in out status
  if [ -z "$relay_inner" ] && command -v dumb-init >/dev/null; then relay_start "$@" && relay_wait; return; fi
  [ -z "$stop" ] || { relay_code; return; }
  relay_io
  setpriv --pdeathsig TERM -- "$@" <&"$in" >&"$out" {in}<&- {out}>&-; status=$?; exec {in}<&- {out}>&-; return "$status"
}

relay_step() { relay_run "$@"; local status=$?; [ -z "$stop" ] || exit_stopped; [ "$status" = 0 ] || exit "$status"; }

relay_end() {
  [ -n "$relay_fd" ] || return 0
  [ -n "$stop" ] && [ -z "$relay_inner" ] || kill -s TERM "$step" 2>/dev/null
  relay_wait_for 5000 through || { [ -z "$program" ] || kill -s KILL -- "-$program"; kill -s KILL "$step"; relay_wait; } 2>/dev/null
}

absolute() { local here=$PWD; CDPATH= cd -- "$1" 2>/dev/null || return 1; dir=$PWD; cd -- "$here"; }

relay_hold() { trap '' INT TERM HUP PIPE; } 2>/dev/null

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
