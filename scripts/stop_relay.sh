# Sourced by the launchers (scripts/launch.sh, scripts/cabinet.sh) and by `scripts/xserver.sh run`:
# each runs one program at a time beside its shell and passes SIGINT and SIGTERM on to it, as they
# came. Ctrl+C in the terminal reaches that program as well as the launchers: racer takes every
# stop signal within a second of the first as that same stop, and only one a second or more later
# (a second Ctrl+C while the stop hangs) as the order to end at once.
#   relay_run CMD [ARG...]   runs CMD and waits for its end; the status is CMD's
#   $stop                    INT or TERM once a stop signal has come, else empty
#   exit_stopped             ends a launcher stopped while no program ran: 130 or 143
child=
stop=
pass_on() {
  stop=$1
  [ -n "$child" ] && kill -s "$1" "$child" 2>/dev/null
}
trap 'pass_on INT' INT
trap 'pass_on TERM' TERM

# No command substitution in a shell once these traps are set: bash fails to parse a trap that runs
# while it expands one, and the stop is lost.
exit_stopped() { if [ "$stop" = INT ]; then exit 130; else exit 143; fi; }

# A subshell the shell starts beside itself ignores SIGINT and SIGQUIT, and swallows SIGTERM in its
# copy of the shell's traps, until it resets them; even then it catches SIGINT itself and drops
# one that comes just before its exec. A signal sent in that time is lost. So the child becomes
# perl at once, which keeps the default actions, says over a pipe of the relay's own that it runs,
# and becomes the program: only then does the relay send it signals, and a stop that came
# meanwhile goes first (before the program has its handlers, that ends it with the signal's
# status). A child that dies before it could say so closes the pipe. The program may get one stop
# twice (from the trap and from the check below): within a second that is the same stop.
# The wait returns early for each signal passed on: one cut short returns above 128 while the
# program still runs; the last wait gives the program's own status, which the shell keeps once it
# has seen the end.
relay_run() {
  local fifo rw ready said pid line tries=0
  # A named pipe, gone once open: a process substitution would expand as the traps above forbid.
  until fifo=${TMPDIR:-/tmp}/relay.$$.$RANDOM; mkfifo -m 600 "$fifo" 2>/dev/null; do
    ((++tries < 20)) || { echo "relay: cannot make a pipe in ${TMPDIR:-/tmp}" >&2; return 126; }
  done
  exec {rw}<>"$fifo" {ready}<"$fifo" {said}>"$fifo" {rw}>&-
  rm -f "$fifo"
  (
    exec {ready}<&-
    trap - INT QUIT TERM
    exec perl -e 'my $said; open($said, ">&=", shift) && syswrite($said, "\n") && close($said) or die "relay: $!\n";
      exec { $ARGV[0] } @ARGV or do { print STDERR "$ARGV[0]: $!\n"; exit($!{ENOENT} ? 127 : 126) }' \
      "$said" "$@"
  ) &
  pid=$!
  exec {said}>&-
  while read -r -u "$ready" line; [ $? -gt 128 ]; do :; done
  exec {ready}<&-
  child=$pid
  [ -n "$stop" ] && kill -s "$stop" "$child" 2>/dev/null
  while wait "$child"; [ $? -gt 128 ] && kill -0 "$child" 2>/dev/null; do :; done
  wait "$child"
  local status=$?
  child=
  return "$status"
}
