# Sourced by scripts/stop_relay.sh and scripts/xserver.sh: what the scripts read of a process in
# /proc. It runs no command and no substitution, so it may be used with the stop relay's traps set.
#   proc_stat PID    sets the array `proc` to the fields of /proc/PID/stat after the command's
#                    closing parenthesis: proc[0] the state, proc[1] the parent, proc[2] the process
#                    group, proc[3] the session, proc[19] the start time (clock ticks since boot,
#                    which with the pid names one process: a pid may come round again); false
#                    when the process is gone
#   proc_alive PID   whether process PID runs (a zombie has ended: its parent has yet to collect it)

proc_stat() {
  local line
  proc=()
  [[ "$1" =~ ^[1-9][0-9]*$ ]] || return 1
  read -r line 2>/dev/null < "/proc/$1/stat" || return 1
  read -r -a proc <<< "${line##*) }"
  [ "${#proc[@]}" -gt 19 ]
}

proc_alive() { proc_stat "$1" && [[ "${proc[0]}" != [ZX] ]]; }
