# The waiter of scripts/stop_relay.sh's `relay_start`: the parent of the program it starts, so that
# the script learns the program's end and status from a pipe (file descriptor 3) rather than from
# bash's `wait`, which a trap can cut short. It writes three lines there: the process the script
# passes its stops to (dumb-init, or the program itself inside another script's program), the
# program once it runs (none inside another's program), and the status.
#   bash relay_waiter.sh SCRIPT INNER IGNORED CMD [ARG...]
# SCRIPT is the script's process id. Its death reaches the waiter as SIGUSR1 (setpriv
# --pdeathsig): once the program runs it gets SIGTERM, continued first should it be stopped (a
# script killed after Ctrl+Z). No other signal is trapped here but SIGPIPE, which only the waiter's
# own writes raise, so nothing cuts its `wait` short while the script still reads. IGNORED holds
# the `trap` commands of the stop signals the script was started ignoring (SIGHUP under nohup): the
# program starts ignoring them too, whatever dumb-init sets.
source "${BASH_SOURCE[0]%/*}/proc_state.sh" || exit 1
script=$1 inner=$2 ignored=$3 gone= started= program= c= comm=
shift 3
# A pipe nobody writes into, for pauses; opened before the trap is set (scripts/stop_relay.sh).
exec {tick}<> <(:)
end_program() { kill -s CONT "$step"; kill -s TERM "$step"; }
trap 'gone=1; [ -z "$started" ] || end_program' USR1
# The script killed, nobody reads the pipe: a write into it fails, and the waiter goes on (a
# SIGPIPE would end it as dumb-init starts the program, which then loses the SIGTERM it gets).
trap : PIPE
# Inside another's program the waiter is in that program's group: its stops are the program's.
[ -z "$inner" ] || trap '' INT TERM HUP
proc_stat $$ && [ "${proc[1]}" = "$script" ] || exit 0
[ -z "$ignored" ] || set -- bash -c "$ignored"'; exec "$@"' relay "$@"
if [ -n "$inner" ]; then
  ( trap - INT TERM HUP; exec "$@" ) 3>&- {tick}<&- &
else
  ( RACER_STOPS_FROM=$BASHPID exec setpriv --pdeathsig TERM dumb-init -- "$@" ) 3>&- {tick}<&- &
fi
step=$!
echo "$step" >&3 2>/dev/null
# The program runs once dumb-init's child leads a session of its own and is no longer dumb-init.
while [ -z "$inner" ] && proc_alive "$step"; do
  read -r c _ 2>/dev/null < "/proc/$step/task/$step/children"
  proc_stat "$c" && [ "${proc[3]}" = "$c" ] && read -r comm 2>/dev/null < "/proc/$c/comm" && [ "$comm" != dumb-init ] && { program=$c; break; }
  read -r -t 0.002 -u "$tick" _
done
echo "$program" >&3 2>/dev/null
started=1
[ -z "$gone" ] || end_program
until wait "$step"; status=$?; ! proc_alive "$step"; do :; done
[ -n "$gone" ] || echo "$status" >&3 2>/dev/null
