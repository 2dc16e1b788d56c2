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
# RACER_SHOT_WAIT_S=S waits up to S seconds for the ready line (default 300 in a race, which a
# first start's long SYSTEM on a busy machine can outlast, else 60; at most a day).
# FRAMES is at most 216000 (an hour) and RACER_SHOT_TEST_AT at most 1000000: whole numbers in
# decimal, a leading zero refused.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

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
is_racer=0
[ "$(basename "$bin")" = racer ] && is_racer=1
game_screen=$is_racer
[ "$(basename "$bin")" = racer_test ] && game_screen=1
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
[ -x "$bin" ] || { echo "program not found at $bin (build it, or pass its path)" >&2; exit 2; }

work=$(mktemp -d /tmp/racer-shot.XXXXXX) || exit 1
own_server=0
server=""
racer_pid=""
# However the script ends (a stop signal too: Ctrl+C reaches the program as well, which ends in
# order), the program and the server it started end first, and nothing cuts that short.
cleanup() {
  local status=$?
  trap '' INT TERM HUP
  if [ -n "$racer_pid" ] && kill -0 "$racer_pid" 2>/dev/null; then
    kill "$racer_pid" 2>/dev/null
    wait "$racer_pid" 2>/dev/null
  fi
  if [ -n "${RACER_SHOT_LOG:-}" ] && [ -f "$work/racer.log" ]; then cp "$work/racer.log" "$RACER_SHOT_LOG"; fi
  # A server whose start a stop cut short may still have written its exports.
  if [ "$own_server" = 1 ] && [ -z "$server" ] && [ -s "$work/xserver.env" ]; then
    source "$work/xserver.env" && server=${RACER_XPID:-}
  fi
  rm -rf "$work"
  if [ -n "$server" ]; then
    RACER_XPID=$server bash "$here/xserver.sh" stop
    # Its log is kept, and named, only when no picture was taken.
    if [ "$status" = 0 ]; then rm -f "$RACER_XLOG"; else echo "the headless server's log is $RACER_XLOG" >&2; fi
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

if [ -z "${DISPLAY:-}" ]; then
  # The server lives as long as this script; its exports are quoted for the shell.
  own_server=1
  bash "$here/xserver.sh" start $$ > "$work/xserver.env" && source "$work/xserver.env" || exit 1
  server=$RACER_XPID
fi

mkdir -p "$work/root"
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
env RACER_BOARD_ROOT="$work/root" "${input[@]}" RACER_UNPACED=0 ASAN_OPTIONS=detect_leaks=0 \
  "$bin" "${args[@]}" > "$work/racer.log" 2>&1 &
racer_pid=$!

# A race begins after the boot, the menu, the selection and the race start's loading.
ready_by=$((SECONDS + ready_wait))
while [ "$SECONDS" -lt "$ready_by" ]; do
  grep -Eq "$ready" "$work/racer.log" 2>/dev/null && break
  kill -0 "$racer_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -Eq "$ready" "$work/racer.log"; then
  echo "$(basename "$bin") did not reach the line the picture waits for ($ready) within $ready_wait s:" >&2
  cat "$work/racer.log" >&2
  exit 1
fi
sleep "$(awk -v f="$frames" 'BEGIN { printf "%.3f", f / 60 }')"
if ! kill -0 "$racer_pid" 2>/dev/null; then
  echo "$(basename "$bin") ended before the picture:" >&2
  cat "$work/racer.log" >&2
  exit 1
fi

picture "$size" "$out"
shot=$?

# Let racer reach its TEST frame and shut down in order; other programs get a few seconds.
# In a race, TEST comes at its frame of the run: some time after the picture.
if [ "$is_racer" = 1 ] && [ "$race" = 1 ]; then
  waits=$((test_at / 6 + 300))
elif [ "$is_racer" = 1 ]; then
  waits=300
else
  waits=30
fi
for ((i = 0; i < waits; i++)); do
  kill -0 "$racer_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$racer_pid" 2>/dev/null && kill "$racer_pid" 2>/dev/null
wait "$racer_pid" 2>/dev/null
racer_pid=""
[ "$shot" = 0 ] && [ -s "$out" ] || { echo "no picture taken" >&2; exit 1; }
echo "$out"
