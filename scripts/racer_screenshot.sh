#!/usr/bin/env bash
# Runs racer on the headless display for about N frames and saves a picture of the screen.
#   bash scripts/racer_screenshot.sh FRAMES OUT.png [RACER_BINARY]
# Uses $DISPLAY when set, else starts its own headless server (scripts/xserver.sh) and stops it.
# The picture is the top-left RACER_SCREEN (default 800x480, the build's screen size) of the root.
# racer runs paced (60 frames a second) with a temporary board root; an input script presses TEST
# one second after the picture is taken, so the program ends in its orderly way.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
frames=${1:-}
out=${2:-}
bin=${3:-$here/../build/bin/racer}
size=${RACER_SCREEN:-800x480}
if ! [[ "$frames" =~ ^[0-9]+$ ]] || [ -z "$out" ] || ! [[ "$size" =~ ^[0-9]+x[0-9]+$ ]]; then
  echo "usage: $0 FRAMES OUT.png [RACER_BINARY]" >&2
  exit 2
fi
[ -x "$bin" ] || { echo "racer not found at $bin (build it, or pass its path)" >&2; exit 2; }

own_server=0
if [ -z "${DISPLAY:-}" ]; then
  eval "$(bash "$here/xserver.sh" start)" || exit 1
  own_server=1
fi

work=$(mktemp -d /tmp/racer-shot.XXXXXX)
racer_pid=""
cleanup() {
  if [ -n "$racer_pid" ] && kill -0 "$racer_pid" 2>/dev/null; then
    kill "$racer_pid" 2>/dev/null
    wait "$racer_pid" 2>/dev/null
  fi
  rm -rf "$work"
  if [ "$own_server" = 1 ]; then bash "$here/xserver.sh" stop; fi
}
trap cleanup EXIT

mkdir -p "$work/root"
printf '0-%d 0\n%d- 0x44\n' "$((frames + 59))" "$((frames + 60))" > "$work/input.txt"
RACER_BOARD_ROOT="$work/root" RACER_INPUT_SCRIPT="$work/input.txt" RACER_UNPACED=0 \
  ASAN_OPTIONS=detect_leaks=0 "$bin" > "$work/racer.log" 2>&1 &
racer_pid=$!

# The frame loop has begun when "main_menu" is printed.
for _ in $(seq 1 600); do
  grep -q '^main_menu$' "$work/racer.log" 2>/dev/null && break
  kill -0 "$racer_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^main_menu$' "$work/racer.log"; then
  echo "racer did not reach its frame loop:" >&2
  cat "$work/racer.log" >&2
  exit 1
fi
sleep "$(awk -v f="$frames" 'BEGIN { printf "%.3f", f / 60 }')"

if command -v import >/dev/null; then
  import -display "$DISPLAY" -window root -crop "${size}+0+0" +repage "$out"
elif command -v xwd >/dev/null; then
  xwd -display "$DISPLAY" -root -silent | convert xwd:- -crop "${size}+0+0" +repage "$out"
else
  echo "neither ImageMagick's import nor xwd is installed" >&2
  exit 1
fi
shot=$?

# Let racer reach its TEST frame and shut down in order.
for _ in $(seq 1 300); do
  kill -0 "$racer_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$racer_pid" 2>/dev/null
racer_pid=""
[ "$shot" = 0 ] && [ -s "$out" ] || { echo "no picture taken" >&2; exit 1; }
echo "$out"
