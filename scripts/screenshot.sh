#!/usr/bin/env bash
# Runs a program of this tree (racer by default) on the headless display for about N frames and
# saves a picture of the screen. One script for every program: racer, the game's test programs
# through their runner (bin/racer_test NAME [FRAMES]), plinth and the page-collection programs.
#   bash scripts/screenshot.sh FRAMES OUT.png [PROGRAM [ARGUMENTS...]]
#   bash scripts/screenshot.sh --display OUT.png
# (scripts/racer_screenshot.sh is the same script under its older name.)
# With --display it starts nothing: it pictures what runs on $DISPLAY now, such as the game that
# scripts/run.sh started on its headless server (DISPLAY=:N, the number run.sh names).
# PROGRAM defaults to racer of the build scripts/run.sh makes (RACER_BUILD_DIR, else build-run/),
# else of build/.
# Uses $DISPLAY when set, else starts its own headless server (scripts/xserver.sh) and stops it.
# The picture is the top-left RACER_SCREEN of the root: by default 800x480 (the game's screen) for
# racer and racer_test and 640x480 (the tools' game mode) for any other program.
# The program runs paced (60 frames a second) with a temporary board root. Frames are counted from
# the line that says the frame loop has begun: "main_menu" for racer, "racer_test: NAME running"
# for a test program, the text screen's "DemoDraw::Init Home" for the programs of the demo
# framework, whose board start-up comes after it (allow a few seconds of frames; RACER_SHOT_READY,
# an extended regular expression, names another line). racer gets an input script that presses
# TEST one second after the picture, so it ends in its orderly way; a test program keeps the input
# script RACER_INPUT_SCRIPT names, if any (its frame 0 is the first frame after its ready line);
# any other program that is still running a few seconds after the picture is stopped.
# RACER_SHOT_RACE=1 takes the picture in a race instead: racer's input script drops a coin,
# holds the start button through the menu, presses the accelerator at the car selection, then
# holds it down, and FRAMES count from the start of the race ("##MODE INIT## GAME"; the countdown takes
# the first 180). The script counts its frames from the game's first INFO screen
# (RACER_INPUT_SCRIPT_FROM=info), however long the start-up's SYSTEM takes. Its TEST comes at
# frame RACER_SHOT_TEST_AT of the script (default 2400 + FRAMES: the race normally begins some
# 1600 frames after INFO), so the run still ends in order after the picture.
# RACER_SHOT_LOG=FILE keeps what the program printed in FILE once the script ends.
# A PROGRAM with a '/' is a path; a bare name is looked for on PATH, as the shell does.
# A stop signal (Ctrl+C, SIGTERM, a closed terminal) is passed on to the program at once
# (scripts/stop_relay.sh) and ends the script with 128 + the signal, once the program (killed when
# it has not ended a few seconds later), the server, its log and the script's work folder have gone.
# RACER_SHOT_WAIT_S=S waits up to S seconds for the ready line (default 300 in a race, which a
# first start's long SYSTEM on a busy machine can outlast, else 60; at most a day).
# FRAMES is at most 216000 (an hour) and RACER_SHOT_TEST_AT at most 1000000: whole numbers in
# decimal, a leading zero refused.
set -u
case ${BASH_SOURCE[0]} in */*) here=${BASH_SOURCE[0]%/*} ;; *) here=. ;; esac
[[ "$here" == /* ]] || here=$PWD/$here

# The picture of the screen's top-left SIZE on $DISPLAY into OUT.
picture() {
  local size=$1 out=$2
  if command -v import >/dev/null; then
    import -display "$DISPLAY" -window root -crop "${size}+0+0" +repage -depth 8 "$out"
  elif command -v xwd >/dev/null; then
    xwd -display "$DISPLAY" -root -silent | convert xwd:- -crop "${size}+0+0" +repage -depth 8 "$out"
  else
    echo "neither ImageMagick's import nor xwd is installed" >&2
    return 1
  fi
}

if [ "${1:-}" = --display ]; then
  out=${2:-}
  size=${RACER_SCREEN:-800x480}
  if [ -z "$out" ] || [ $# -ne 2 ] || ! [[ "$size" =~ ^[0-9]+x[0-9]+$ ]]; then
    echo "usage: DISPLAY=:N $0 --display OUT.png" >&2
    exit 2
  fi
  if [ -z "${DISPLAY:-}" ]; then
    echo "DISPLAY is not set: name the display the game runs on (DISPLAY=:N, as scripts/run.sh said it)" >&2
    exit 2
  fi
  if ! xdpyinfo >/dev/null 2>&1; then
    echo "no display answers at $DISPLAY" >&2
    exit 1
  fi
  picture "$size" "$out" && [ -s "$out" ] || { echo "no picture taken" >&2; exit 1; }
  echo "$out"
  exit 0
fi

frames=${1:-}
out=${2:-}
if [ $# -ge 3 ]; then
  bin=$3
  if [[ "$bin" != */* ]]; then
    IFS=: read -r -a path_dirs <<< "${PATH:-}"
    for dir in "${path_dirs[@]}"; do
      if [ -f "${dir:-.}/$bin" ] && [ -x "${dir:-.}/$bin" ]; then bin=${dir:-.}/$bin; break; fi
    done
  fi
  [[ "$bin" == */* ]] || { echo "$bin: no such program on PATH" >&2; exit 2; }
else
  bin=""
  for dir in ${RACER_BUILD_DIR:+"$RACER_BUILD_DIR"} "$here/../build-run" "$here/../build"; do
    if [ -x "$dir/bin/racer" ]; then bin=$dir/bin/racer; break; fi
  done
  if [ -z "$bin" ]; then
    echo "no racer built in build-run/ or build/: bash scripts/run.sh builds it, or pass the program's path" >&2
    exit 2
  fi
fi
args=("${@:4}")
name=${bin##*/}
is_racer=0
[ "$name" = racer ] && is_racer=1
game_screen=$is_racer
[ "$name" = racer_test ] && game_screen=1
if [ "$game_screen" = 1 ]; then default_size=800x480; else default_size=640x480; fi
size=${RACER_SCREEN:-$default_size}
race=${RACER_SHOT_RACE:-0}
if [ "$race" = 1 ]; then
  ready=${RACER_SHOT_READY:-'^##MODE INIT## GAME$'}
  ready_wait=${RACER_SHOT_WAIT_S:-300}
else
  ready=${RACER_SHOT_READY:-'^main_menu$|^DemoDraw::Init Home|^racer_test: .* running$'}
  ready_wait=${RACER_SHOT_WAIT_S:-60}
fi
if [ -z "$out" ] || ! [[ "$size" =~ ^[0-9]+x[0-9]+$ ]]; then
  echo "usage: $0 FRAMES OUT.png [PROGRAM [ARGUMENTS...]], or DISPLAY=:N $0 --display OUT.png" >&2
  exit 2
fi
# A whole number in decimal, without leading zeros (the shell would read 0302 as octal), from MIN
# to MAX; a line naming the value and its range when not.
whole() {
  local name=$1 value=$2 min=$3 max=$4
  if ! [[ "$value" =~ ^(0|[1-9][0-9]{0,8})$ ]] || [ "$value" -lt "$min" ] || [ "$value" -gt "$max" ]; then
    echo "$name must be a whole number from $min to $max, written without leading zeros (it is '$value')" >&2
    exit 2
  fi
}
whole FRAMES "$frames" 0 216000
whole RACER_SHOT_WAIT_S "$ready_wait" 1 86400
test_at=$((frames + 60))
if [ "$is_racer" = 1 ] && [ "$race" = 1 ]; then
  test_at=${RACER_SHOT_TEST_AT:-$((frames + 2400))}
  whole RACER_SHOT_TEST_AT "$test_at" 302 1000000
fi
[ -f "$bin" ] && [ -x "$bin" ] || { echo "program not found at $bin (build it, or pass its path)" >&2; exit 2; }
grep -Eq -- "$ready" < /dev/null 2>/dev/null
if [ "$?" = 2 ]; then
  echo "RACER_SHOT_READY must be an extended regular expression (it is '$ready')" >&2
  exit 2
fi

# From here on a stop is passed on to what runs, and the clean-up (scripts/stop_relay.sh) ends the
# program, stops the server this script started and removes the work folder, whatever comes
# meanwhile. No command substitution after it.
source "$here/stop_relay.sh" || exit 1
work=
finish_more() {
  if [ -n "${RACER_SHOT_LOG:-}" ] && [ -f "$work/racer.log" ]; then cp "$work/racer.log" "$RACER_SHOT_LOG"; fi
  [ -z "$work" ] || rm -rf "$work"
}
trap 'relay_finish $?' EXIT
for ((try = 0; ; try++)); do
  work=${TMPDIR:-/tmp}/racer-shot.$$.$RANDOM
  mkdir -m 700 "$work" 2>/dev/null && break
  [ -n "$stop" ] && exit_stopped
  ((try < 20)) || { echo "cannot make a work folder in ${TMPDIR:-/tmp}" >&2; work=; exit 1; }
done

if [ -z "${DISPLAY:-}" ]; then
  # The server lives as long as this script; its exports are quoted for the shell.
  server_dir=$work
  server_start || { [ -n "$stop" ] && exit_stopped; exit 1; }
fi

mkdir -p "$work/root" || exit 1
input=()
if [ "$is_racer" = 1 ] && [ "$race" = 1 ]; then
  # A board that has shown its notice before, so the boot goes straight to INFO; there a coin,
  # the start button, then the accelerator (channel 9) held down; TEST last.
  mkdir -p "$work/root/var/tmp" && : > "$work/root/var/tmp/warning"
  {
    printf '60 0 coin1=1\n80-300 0x10\n'
    # The car list decides on a press: the accelerator pressed every 30 frames until it is held.
    for ((f = 301; f < 900; f += 30)); do printf '%d-%d 0 9=255\n' "$f" "$((f + 9))"; done
    printf '900-%d 0 9=255\n%d- 0x44\n' "$((test_at - 1))" "$test_at"
  } > "$work/input.txt"
  input=("RACER_INPUT_SCRIPT=$work/input.txt" RACER_INPUT_SCRIPT_FROM=info)
elif [ "$is_racer" = 1 ]; then
  printf '0-%d 0\n%d- 0x44\n' "$((frames + 59))" "$test_at" > "$work/input.txt"
  input=("RACER_INPUT_SCRIPT=$work/input.txt")
fi
[ -n "$stop" ] && exit_stopped
# Exported rather than set through `env`, which would take a program whose path holds '=' for one.
export RACER_BOARD_ROOT="$work/root" RACER_UNPACED=0 ASAN_OPTIONS=detect_leaks=0
[ "${#input[@]}" = 0 ] || export "${input[@]}"
relay_start "$bin" "${args[@]}" > "$work/racer.log" 2>&1 || { status=$?; cat "$work/racer.log" >&2; exit "$status"; }

# A race begins after the boot, the menu, the selection and the race start's loading. The waits
# below end at once on a stop, or when the program ends.
ready_by=$((SECONDS + ready_wait))
until grep -Eq "$ready" "$work/racer.log" 2>/dev/null; do
  [ "$SECONDS" -lt "$ready_by" ] || break
  relay_wait_for 100
  [ "$?" = 1 ] || break
done
[ -n "$stop" ] && exit_stopped
if ! grep -Eq "$ready" "$work/racer.log"; then
  echo "$name did not reach the line the picture waits for ($ready) within $ready_wait s:" >&2
  cat "$work/racer.log" >&2
  exit 1
fi
relay_wait_for $((frames * 1000 / 60))
waited=$?
[ -n "$stop" ] && exit_stopped
if [ "$waited" = 0 ]; then
  echo "$name ended before the picture:" >&2
  cat "$work/racer.log" >&2
  exit 1
fi

picture "$size" "$out"
shot=$?
[ -n "$stop" ] && exit_stopped

# Let racer reach its TEST frame and shut down in order; other programs get a few seconds.
# In a race, TEST comes at its frame of the run: some time after the picture.
if [ "$is_racer" = 1 ] && [ "$race" = 1 ]; then
  end_ms=$((test_at * 1000 / 60 + 30000))
elif [ "$is_racer" = 1 ]; then
  end_ms=30000
else
  end_ms=3000
fi
relay_wait_for "$end_ms"
[ -n "$stop" ] && exit_stopped
relay_end
[ "$shot" = 0 ] && [ -s "$out" ] || { echo "no picture taken" >&2; exit 1; }
echo "$out"
