# Sourced by the scripts that start programs for the user (scripts/run.sh, scripts/launch.sh,
# scripts/cabinet.sh, scripts/setup.sh, scripts/test.sh, scripts/screenshot.sh) and by
# `scripts/xserver.sh start` and `run`: each runs one program at a time beside its shell and passes
# SIGINT, SIGTERM and SIGHUP (a closed terminal) on to it, as they came. Ctrl+C in the terminal
# reaches that program as well as the scripts: racer takes every stop signal within a second of
# the first as that same stop, and only one a second or more later (a second Ctrl+C while the stop
# hangs) as the order to end at once.
#   relay_run CMD [ARG...]   runs CMD and waits for its end; the status is CMD's
#   $stop                    INT, TERM or HUP once a stop signal has come (the first), else empty
#   exit_stopped             ends the script with the first stop's status: 130, 143 or 129
#   relay_hold               from here on every stop signal is ignored, by this shell and by what
#                            it starts: a clean-up runs to its end whatever comes during it
#   relay_group CMD [ARG...] relay_run for a program that leaves what it started running when it is
#                            stopped (ctest leaves its tests): CMD runs in a process group of its
#                            own, a stop goes to the whole group, and the run ends once every
#                            process of the group has (one still there 30 s after CMD's end is
#                            killed)
#   relay_step CMD [ARG...]  a step of a set-up: relay_run, then the script ends on a stop (with
#                            its status) or on CMD's failure (with CMD's status)
#   absolute DIR             sets `dir` to the folder DIR as an absolute path (a relative one is
#                            taken below the current folder), the shell's own folder unchanged;
#                            false when there is no such folder
# Source it first, before anything that a stop must not leave running is started. No command
# substitution in a shell once these traps are set: bash fails to parse a trap that runs while it
# expands one, and the stop is lost. A handler never fails: under `set -e` a failing trap would end
# the script where it stands, its clean-up not yet set.
child=
stop=
pass_on() {
  [ -n "$stop" ] || stop=$1
  if [ -n "$child" ]; then kill -s "$1" "$child" 2>/dev/null || :; fi
  return 0
}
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

relay_group() {
  local relay_own_group=1
  relay_run "$@"
}

relay_step() {
  relay_run "$@"
  local status=$?
  [ -n "$stop" ] && exit_stopped
  [ "$status" = 0 ] || exit "$status"
}

absolute() {
  local here=$PWD
  CDPATH= cd -- "$1" 2>/dev/null || return 1
  dir=$PWD
  cd -- "$here"
}

# A stop that comes during the clean-up is the same stop: nothing may cut the clean-up short, and
# what it runs (the server's stop) ignores the signals too, as an ignored signal is inherited.
relay_hold() { trap '' INT TERM HUP; }

# A subshell the shell starts beside itself ignores SIGINT and SIGQUIT, and swallows SIGTERM in its
# copy of the shell's traps, until it resets them; even then it catches SIGINT itself and drops
# one that comes just before its exec. A signal sent in that time is lost. So the child becomes
# perl at once, which keeps the stop signals blocked while it starts the program (with the default
# actions) beside itself, then passes on every stop signal it gets and says over a pipe of the
# relay's own that the program runs: only then does the relay send it signals, and a stop that came
# meanwhile goes first (before the program has its handlers, that ends it with the signal's
# status). A child that dies before it could say so closes the pipe. The program may get one stop
# several times (from the terminal, from perl, from the trap and from the check below): within a
# second that is the same stop.
# The program's end comes over the same pipe, as its status (128 + the signal when a signal ended
# it): the shell never waits on the child. bash's `wait` for one process, cut short by a trap while
# that process ends, can lose its status and then wait for every other child (the server of
# `scripts/xserver.sh run`) for ever; a read of the pipe cut short is simply read again.
relay_run() {
  local fifo rw ready said pid line status= tries=0
  # A named pipe, gone once open: a process substitution would expand as the traps above forbid.
  until fifo=${TMPDIR:-/tmp}/relay.$$.$RANDOM; mkfifo -m 600 "$fifo" 2>/dev/null; do
    ((++tries < 20)) || { echo "relay: cannot make a pipe in ${TMPDIR:-/tmp}" >&2; return 126; }
  done
  exec {rw}<>"$fifo" {ready}<"$fifo" {said}>"$fifo" {rw}>&-
  rm -f "$fifo"
  (
    exec {ready}<&-
    trap - INT QUIT TERM HUP
    exec perl -MPOSIX -e '
      my $said;
      open($said, ">&=", shift) or die "relay: $!\n";
      my $group = shift;
      my $stops = POSIX::SigSet->new(SIGINT, SIGTERM, SIGHUP);
      sigprocmask(SIG_BLOCK, $stops);
      my $pid = fork;
      defined $pid or die "relay: $!\n";
      if ($pid == 0) {
        close($said);
        setpgid(0, 0) if $group;
        $SIG{$_} = "DEFAULT" for qw(INT QUIT TERM HUP);
        sigprocmask(SIG_UNBLOCK, $stops);
        exec { $ARGV[0] } @ARGV or do { print STDERR "$ARGV[0]: $!\n"; POSIX::_exit($!{ENOENT} ? 127 : 126) };
      }
      setpgid($pid, $pid) if $group;
      my $to = $group ? -$pid : $pid;
      for my $sig (qw(INT TERM HUP)) { $SIG{$sig} = sub { kill $sig, $to } }
      sigprocmask(SIG_UNBLOCK, $stops);
      syswrite($said, "\n");
      my $ended;
      do { $ended = waitpid($pid, 0) } until $ended == $pid || ($ended == -1 && !$!{EINTR});
      my $status = $ended == $pid ? (($? & 127) ? 128 + ($? & 127) : $? >> 8) : 126;
      if ($group) {
        my $waited = 0;
        while (kill(0, -$pid)) {
          kill("KILL", -$pid) if ++$waited == 600;
          select(undef, undef, undef, 0.05);
        }
      }
      syswrite($said, "$status\n");
      exit 0;' "$said" "${relay_own_group:-}" "$@"
  ) &
  pid=$!
  exec {said}>&-
  while read -r -u "$ready" line; [ $? -gt 128 ]; do :; done
  child=$pid
  if [ -n "$stop" ]; then kill -s "$stop" "$child" 2>/dev/null || :; fi
  while read -r -u "$ready" status; [ $? -gt 128 ]; do :; done
  exec {ready}<&-
  # perl ends as soon as it has said the status: looked for until it has, so that nothing of the
  # run is left when the caller goes on (a zombie has ended; the shell collects it in passing).
  local i state
  for ((i = 0; i < 300; i++)); do
    read -r state 2>/dev/null < "/proc/$pid/stat" || break
    state=${state##*) }
    [[ "$state" == [ZX]* ]] && break
    ((i < 50)) || sleep 0.01
  done
  child=
  # No status: the relay itself was killed (its program with it, or left to the same fate).
  [[ "$status" =~ ^[0-9]+$ ]] || status=137
  return "$status"
}
