# Sourced by the launchers (scripts/launch.sh, scripts/cabinet.sh): each runs one program at a
# time beside its shell and passes SIGINT and SIGTERM on to it, as they came. Ctrl+C in the
# terminal reaches that program as well as the launchers: racer takes every stop signal within a
# second of the first as that same stop, and only one a second or more later (a second Ctrl+C
# while the stop hangs) as the order to end at once.
#   relay_run CMD [ARG...]   runs CMD and waits for its end; the status is CMD's
#   $stop                    INT or TERM once a stop signal has come, else empty
#   stopped_status           130 or 143, for a launcher stopped while no program ran
child=
stop=
pass_on() {
  stop=$1
  [ -n "$child" ] && kill -s "$1" "$child" 2>/dev/null
}
trap 'pass_on INT' INT
trap 'pass_on TERM' TERM

stopped_status() { if [ "$stop" = INT ]; then echo 130; else echo 143; fi; }

# The program gets the default actions of SIGINT and SIGQUIT back (the shell has a program it
# starts beside itself ignore them) until it installs its own. The wait returns early for each
# signal passed on: one cut short returns above 128 while the program still runs; the last wait
# gives the program's own status, which the shell keeps once it has seen the end.
relay_run() {
  ( trap - INT QUIT; exec "$@" ) &
  child=$!
  [ -n "$stop" ] && kill -s "$stop" "$child" 2>/dev/null
  while wait "$child"; [ $? -gt 128 ] && kill -0 "$child" 2>/dev/null; do :; done
  wait "$child"
  local status=$?
  child=
  return "$status"
}
