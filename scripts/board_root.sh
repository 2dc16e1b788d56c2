# Sourced by the launchers (scripts/launch.sh, scripts/cabinet.sh): the board root as racer settles
# it (platform/board_root.h).
#   settle_board_root   a relative RACER_BOARD_ROOT becomes absolute below the current folder (the
#                       one the user started in: call it before changing folder), exported; it
#                       runs no substitution, so the stop relay's traps may be set
#                       (scripts/stop_relay.sh)
#   find_board_root WHO sets `board_root` to RACER_BOARD_ROOT, else the user's state folder
#                       ($XDG_STATE_HOME/racer, else ~/.local/state/racer); false, with a line
#                       "WHO: ..." on stderr, when there is no home folder to keep the board's
#                       files in. It may read the password entry through a process substitution:
#                       call it before the relay's traps are set

settle_board_root() {
  if [ -n "${RACER_BOARD_ROOT:-}" ] && [[ "$RACER_BOARD_ROOT" != /* ]]; then
    export RACER_BOARD_ROOT=$PWD/$RACER_BOARD_ROOT
  fi
}

find_board_root() {
  local who=$1
  settle_board_root
  board_root=${RACER_BOARD_ROOT:-}
  [ -n "$board_root" ] && return 0
  local home=${HOME:-}
  if [[ "$home" != /* ]]; then
    # The home folder of the user's password entry: its sixth field.
    home=
    IFS=: read -r _ _ _ _ _ home _ < <(getent passwd "$UID" 2>/dev/null)
  fi
  if [[ "${XDG_STATE_HOME:-}" == /* ]]; then
    board_root=$XDG_STATE_HOME/racer
  elif [[ "$home" == /* ]]; then
    board_root=$home/.local/state/racer
  else
    echo "$who: no home folder for the board files: set RACER_BOARD_ROOT" >&2
    return 1
  fi
}
