#!/usr/bin/env bash
# Linked racer programs on this machine, by hand or from a test: N cabinets (2 to 4), each with its
# own board root (total machines N, link id i), input script and headless server, all on one UDP
# port of their own. Each runs paced until the input script presses TEST; pictures of each
# cabinet's screen are taken while it looks for the others and while it shows that the connection
# is up.
#
# The cabinets run in lockstep: each waits up to 200 ms a frame for the others' blocks instead of
# the arcade's 2 ms (RACER_LINK_WAIT_MS), so on a machine too busy to give every cabinet its 60
# frames a second the slowest one slows the others down with it rather than leaving their waits
# to time out. A datagram that never arrives still ends its wait, after the 200 ms.
#
# Every cabinet's input script counts its frames from the frame its link came up
# (RACER_INPUT_SCRIPT_FROM=link), not from its own boot: the cabinets run their frames together
# from then on, so a coin scripted at frame 1600 on one cabinet and 1900 on another comes 300
# frames apart however long each one's start-up took. Until then no script gives input. Nor do
# they start warm-up helper processes (RACER_WARM_UP_HELPERS=0 unless set): a cabinet compiles
# what its helpers leave a few programs a frame after SYSTEM, after its link came up, and on a
# busy machine that would put one cabinet's attract loop behind the others'.
#
#   bash scripts/linklab.sh [--netns] [--loss P] [--test-frame F] [--out DIR] [--shot png|ppm]
#                           [--time-limit S] [--kill I] [--input I FILE]... [--shot-at LINE NAME]
#                           [--wait MS] [--up-limit S] N
#
#   (default)      cabinet i on 127.0.0.i/8 over the loopback device
#   --netns        cabinet i on 10.0.0.i/8 in a network namespace of its own, joined by a bridge; the
#                  bridge and the namespaces live inside one private namespace, so nothing of the
#                  machine's own network changes (needs unshare and ip; exit status 3 when they
#                  cannot be made)
#   --loss P       every cabinet drops P % of the datagrams it receives (RACER_LINK_LOSS)
#   --test-frame F TEST is pressed from frame F after the link came up on (default 3000, 50 seconds
#                  paced)
#   --out DIR      logs, board roots, input scripts and pictures go to DIR (default: a new folder
#                  below /tmp, named at the start)
#   --shot FMT     picture format, png (default) or ppm; none takes no pictures
#   --time-limit S programs still running after S seconds are killed (default 900)
#   --up-limit S   when the links are not all up S seconds after the start (default 400), every
#                  program is killed: their scripts wait for the link, so they would not end
#   --kill I       cabinet I is killed (SIGKILL) two seconds after every cabinet's link came up; the
#                  others are to drop the link and end on their own
#   --input I FILE cabinet I reads FILE as its input script (platform/input_script.h) instead of the
#                  one that only presses TEST at the test frame; repeatable
#   --shot-at LINE NAME  a second after a cabinet prints the line LINE (the whole line, such as
#                  "##MODE INIT## START"), a picture of its screen goes to cabinetI-NAME (with --shot;
#                  in PPM the first frame the game draws once asked, taken by the game itself)
#   --shot-delay MS  that picture MS milliseconds after the line instead
#   --wait MS      each frame's wait for the others' blocks (default 200; 2 is the arcade's)
#
# Environment: RACER_BUILD_DIR (default build-test, then build) holds bin/racer, bin/make_sample_data
# and bin/make_linked_board; RACER_DATA_DIR a data tree to use instead of a fresh sample tree;
# RACER_LINK_PORT the UDP port (default: a free one).
#
# In DIR: cabinetI.log (the program's output), cabinetI.modes (its "##MODE INIT## ..." lines, each
# after the wall-clock time in milliseconds when it appeared), cabinetI.png (its screen at "CONNECTION WAS
# ESTABLISHED"), cabinetI-progress.png (its progress screen while the cabinets look for each
# other), status (one line "cabinet I exit S" each; 137 when it had to be killed; with --kill also
# "cabinet I ended T ms after the kill" for the others), pictures-failed (the name of each picture
# that could not be taken, also printed at the end).
# Exit status 0 when every cabinet came up with all the others, left SYSTEM and ended with 0 (with
# --kill: the others ended with 0 after the kill).
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/.." && pwd)

netns=0
inside=0
loss=""
test_frame=3000
out=""
shot=png
time_limit=900
up_limit=400
kill_cabinet=0
declare -A inputs=()
shot_line=""
shot_name=""
shot_delay=1000
wait_ms=200
while [ $# -gt 0 ]; do
  case "$1" in
    --netns) netns=1 ;;
    --inside) inside=1 ;;  # the run inside the private namespace (internal)
    --loss) loss=${2:-}; shift ;;
    --test-frame) test_frame=${2:-}; shift ;;
    --out) out=${2:-}; shift ;;
    --shot) shot=${2:-}; shift ;;
    --time-limit) time_limit=${2:-}; shift ;;
    --up-limit) up_limit=${2:-}; shift ;;
    --kill) kill_cabinet=${2:-}; shift ;;
    --input) inputs[${2:-x}]=${3:-}; shift 2 ;;
    --shot-at) shot_line=${2:-}; shot_name=${3:-}; shift 2 ;;
    --shot-delay) shot_delay=${2:-}; shift ;;
    --wait) wait_ms=${2:-}; shift ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
n=${1:-}
if ! [[ "$n" =~ ^[2-4]$ ]] || ! [[ "$test_frame" =~ ^[0-9]+$ ]] || ! [[ "$shot" =~ ^(png|ppm|none)$ ]] ||
   ! [[ "$time_limit" =~ ^[0-9]+$ ]] || ! [[ "$up_limit" =~ ^[0-9]+$ ]] || ! [[ "$kill_cabinet" =~ ^[0-4]$ ]] || [ "$kill_cabinet" -gt "$n" ] ||
   { [ -n "$loss" ] && ! [[ "$loss" =~ ^[0-9]+(:[0-9]+)?$ ]]; } ||
   { [ -n "$shot_line" ] && ! [[ "$shot_name" =~ ^[A-Za-z0-9_-]+$ ]]; } || ! [[ "$shot_delay" =~ ^[0-9]+$ ]] ||
   ! [[ "$wait_ms" =~ ^[1-9][0-9]{0,3}$ ]]; then
  echo "usage: $0 [--netns] [--loss P] [--test-frame F] [--out DIR] [--shot png|ppm]" \
    "[--time-limit S] [--kill I] [--input I FILE]... [--shot-at LINE NAME] [--wait MS] [--up-limit S]" \
    "N (2 to 4)" >&2
  exit 2
fi

build=${RACER_BUILD_DIR:-}
if [ -z "$build" ]; then
  build=$top/build-test
  [ -x "$build/bin/racer" ] || build=$top/build
fi
progs=(racer make_linked_board)
[ -n "${RACER_DATA_DIR:-}" ] || progs+=(make_sample_data)
for i in "${!inputs[@]}"; do
  [[ "$i" =~ ^[1-4]$ ]] && [ -f "${inputs[$i]}" ] || { echo "--input $i: no such cabinet or file" >&2; exit 2; }
  inputs[$i]=$(cd "$(dirname "${inputs[$i]}")" && pwd)/$(basename "${inputs[$i]}")
done
for prog in "${progs[@]}"; do
  [ -x "$build/bin/$prog" ] || { echo "$build/bin/$prog is not built" >&2; exit 2; }
done

if [ -z "$out" ]; then out=$(mktemp -d /tmp/linklab.XXXXXX); fi
mkdir -p "$out" || exit 2
out=$(cd "$out" && pwd)

# The namespace run: everything below happens again inside one private network namespace, whose
# loopback, bridge and cabinet namespaces vanish with it.
if [ "$netns" = 1 ] && [ "$inside" = 0 ]; then
  command -v unshare >/dev/null && command -v ip >/dev/null && command -v nsenter >/dev/null ||
    { echo "network namespaces need unshare, nsenter and ip" >&2; exit 3; }
  private=(unshare -n)
  [ "$(id -u)" = 0 ] || private=(unshare -rn)
  "${private[@]}" true 2>/dev/null || { echo "cannot make a network namespace here" >&2; exit 3; }
  args=(--netns --inside --test-frame "$test_frame" --out "$out" --shot "$shot"
        --time-limit "$time_limit" --up-limit "$up_limit" --kill "$kill_cabinet" --wait "$wait_ms")
  [ -n "$loss" ] && args+=(--loss "$loss")
  for i in "${!inputs[@]}"; do args+=(--input "$i" "${inputs[$i]}"); done
  [ -n "$shot_line" ] && args+=(--shot-at "$shot_line" "$shot_name" --shot-delay "$shot_delay")
  exec "${private[@]}" bash "$0" "${args[@]}" "$n"
fi

port=${RACER_LINK_PORT:-}
if [ -z "$port" ]; then
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 40000))
    [ -z "$(ss -Hauln "sport = :$port" 2>/dev/null)" ] && break
  done
fi

pids=()
xpids=()
holders=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && kill -9 "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  for p in "${xpids[@]}"; do RACER_XPID=$p bash "$here/xserver.sh" stop; done
  for p in "${holders[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
}
trap cleanup EXIT

# Each cabinet's namespace is held open by a sleeping process; the racer joins it with nsenter.
if [ "$netns" = 1 ]; then
  ip link set lo up && ip link add br0 type bridge && ip link set br0 up ||
    { echo "cannot make the bridge" >&2; exit 3; }
  own=$(readlink /proc/self/ns/net)
  for i in $(seq 1 "$n"); do
    unshare -n sleep 100000 &
    holders+=($!)
    for _ in $(seq 1 100); do
      [ "$(readlink "/proc/$!/ns/net" 2>/dev/null)" != "$own" ] && break
      sleep 0.05
    done
    ip link add "cab$i" type veth peer name eth0 netns "$!" &&
      ip link set "cab$i" master br0 && ip link set "cab$i" up &&
      nsenter -t "$!" -n sh -c "ip link set lo up && ip addr add 10.0.0.$i/8 brd + dev eth0 &&
        ip link set eth0 up" || { echo "cannot set up cabinet $i's namespace" >&2; exit 3; }
  done
fi

data=${RACER_DATA_DIR:-}
if [ -z "$data" ]; then
  data=$out/data
  "$build/bin/make_sample_data" "$data" >/dev/null || exit 2
  ln -sfn "$build/shader" "$data/shader"
fi

export RACER_XORG_LOG_DIR=${RACER_XORG_LOG_DIR:-$out}
# Every server first, then every program, so that the cabinets boot side by side.
displays=()
for i in $(seq 1 "$n"); do
  if [ "$netns" = 1 ]; then addr=10.0.0.$i; else addr=127.0.0.$i; fi
  "$build/bin/make_linked_board" "$out/cabinet$i-root" "$n" "$i" "$addr" >/dev/null || exit 2
  if [ -n "${inputs[$i]:-}" ]; then
    cp "${inputs[$i]}" "$out/cabinet$i-input.txt" || exit 2
  else
    printf '0-%d 0\n%d- 0x44\n' "$((test_frame - 1))" "$test_frame" > "$out/cabinet$i-input.txt"
  fi
  exports=$(DISPLAY= bash "$here/xserver.sh" start $$) || exit 2
  displays+=("$(sed -n 's/.*DISPLAY=\([^;]*\);.*/\1/p' <<< "$exports")")
  xpids+=("$(sed -n 's/.*RACER_XPID=\([0-9]*\).*/\1/p' <<< "$exports")")
done
# Each mode line with the wall-clock time it appeared (milliseconds), to see how closely the
# linked cabinets change modes together.
stamp_modes() {
  local line
  grep --line-buffered '^##MODE INIT## ' | while IFS= read -r line; do printf '%s %s\n' "$(date +%s%3N)" "$line"; done
}
for i in $(seq 1 "$n"); do
  run=()
  [ "$netns" = 1 ] && run=(nsenter -t "${holders[$((i - 1))]}" -n)
  environment=(LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=\"$top/tests/lsan.supp\"}"
               RACER_BOARD_ROOT="$out/cabinet$i-root" RACER_INPUT_SCRIPT="$out/cabinet$i-input.txt"
               RACER_WARM_UP_HELPERS="${RACER_WARM_UP_HELPERS:-0}"
               RACER_INPUT_SCRIPT_FROM=link RACER_LINK_PORT="$port" RACER_LINK_WAIT_MS="$wait_ms" RACER_UNPACED=0
               DISPLAY="${displays[$((i - 1))]}")
  [ -n "$loss" ] && environment+=(RACER_LINK_LOSS="$loss")
  # The --shot-at picture in PPM is the game's own next frame once asked (platform/frame_shot.h):
  # a picture of the X screen would show whatever was last shown, and a long loading frame can
  # keep the screen that comes after the line off it for seconds.
  [ -n "$shot_line" ] && [ "$shot" = ppm ] && environment+=(RACER_FRAME_SHOT="$out/cabinet$i-$shot_name.ppm")
  (cd "$data" && exec "${run[@]}" env "${environment[@]}" "$build/bin/racer") \
    > >(tee "$out/cabinet$i.log" | stamp_modes > "$out/cabinet$i.modes") 2>&1 &
  pids+=($!)
done
mode="loopback"; [ "$netns" = 1 ] && mode="network namespaces"
echo "linklab: $n cabinets over $mode, port $port${loss:+, loss $loss %}, wait $wait_ms ms, output in $out"

# Two pictures of each screen, each a second and a half after the line that announces it: the
# progress screen ("link start-up", cabinetI-progress) and "CONNECTION WAS ESTABLISHED" (cabinetI),
# which stays 300 frames (five seconds paced). The frame that draws a screen comes after its line.
declare -A due=()
# Each picture is taken beside the loop; one that fails is named in a file. (A wait on the
# picture's pid after the loop can find it gone: the loop forks tens of thousands of processes
# on a long run, the pid comes round again and the shell forgets the picture's status.)
: > "$out/pictures-failed"
shooters=()
take() {  # cabinet, picture name
  { import -display "${displays[$(($1 - 1))]}" -window root -crop 800x480+0+0 +repage -depth 8 \
      "$out/$2.$shot" 2>/dev/null || echo "$2" >> "$out/pictures-failed"; } &
  shooters+=($!)
}
running=1
started=$SECONDS
kill_due=""
killed_at=""
declare -A ended=()
all_up=0
while [ "$running" = 1 ]; do
  running=0
  now=$(date +%s%N)
  if [ "$all_up" = 0 ]; then
    all_up=1
    for i in $(seq 1 "$n"); do grep -q "^link up" "$out/cabinet$i.log" || all_up=0; done
    if [ "$all_up" = 0 ] && [ $((SECONDS - started)) -gt "$up_limit" ]; then
      echo "linklab: the links were not all up after $up_limit seconds, stopped" >&2
      for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
      all_up=stopped
    fi
  fi
  if [ "$kill_cabinet" != 0 ] && [ -z "$killed_at" ]; then
    if [ -z "$kill_due" ]; then
      [ "$all_up" = 1 ] && kill_due=$((now + 2000000000))
    elif [ "$now" -ge "$kill_due" ]; then
      kill -9 "${pids[$((kill_cabinet - 1))]}" 2>/dev/null
      killed_at=$now
      echo "linklab: cabinet $kill_cabinet killed"
    fi
  fi
  if [ $((SECONDS - started)) -gt "$time_limit" ]; then
    echo "linklab: still running after $time_limit seconds, stopped" >&2
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  fi
  for i in $(seq 1 "$n"); do
    for picture in progress established; do
      key=$i-$picture
      [ "$shot" = none ] && continue
      if [ -z "${due[$key]:-}" ]; then
        line="^link start-up: "
        [ "$picture" = established ] && line="^link connection established"
        grep -q "$line" "$out/cabinet$i.log" && due[$key]=$((now + 1500000000))
      elif [ "${due[$key]}" != done ] && [ "$now" -ge "${due[$key]}" ]; then
        due[$key]=done
        if [ "$picture" = progress ]; then take "$i" "cabinet$i-progress"; else take "$i" "cabinet$i"; fi
      fi
    done
    key=$i-shot-at
    if [ -n "$shot_line" ] && [ "$shot" != none ] && [ -z "${due[$key]:-}" ]; then
      grep -qxF -- "$shot_line" "$out/cabinet$i.log" && due[$key]=$((now + shot_delay * 1000000))
    elif [ -n "$shot_line" ] && [ "${due[$key]:-}" != done ] && [ -n "${due[$key]:-}" ] && [ "$now" -ge "${due[$key]}" ]; then
      due[$key]=done
      if [ "$shot" = ppm ]; then
        kill -USR1 "${pids[$((i - 1))]}" 2>/dev/null || echo "cabinet$i-$shot_name" >> "$out/pictures-failed"
      else
        take "$i" "cabinet$i-$shot_name"
      fi
    fi
    if kill -0 "${pids[$((i - 1))]}" 2>/dev/null; then
      running=1
    elif [ -n "$killed_at" ] && [ -z "${ended[$i]:-}" ]; then
      ended[$i]=$(((now - killed_at) / 1000000))
    fi
  done
  sleep 0.2
done
# A picture whose pid the shell has forgotten ended long ago.
for p in "${shooters[@]}"; do wait "$p" 2>/dev/null; done
while read -r name; do echo "linklab: the picture $name failed" >&2; done < "$out/pictures-failed"
sleep 0.5  # the logs' last lines still on their way through tee

result=0
: > "$out/status"
for i in $(seq 1 "$n"); do
  wait "${pids[$((i - 1))]}"
  status=$?
  echo "cabinet $i exit $status" >> "$out/status"
  if [ "$kill_cabinet" != 0 ] && [ "$i" != "$kill_cabinet" ]; then
    echo "cabinet $i ended ${ended[$i]:--1} ms after the kill" >> "$out/status"
    [ "$status" = 0 ] && [ -n "$killed_at" ] || result=1
    continue
  fi
  log=$out/cabinet$i.log
  up=$(grep -m1 "^link up" "$log")
  left=no
  grep -q "##MODE INIT## WARNING" "$log" && left=yes
  echo "cabinet $i: ${up:-link not up}; left SYSTEM: $left; exit status $status"
  [ "$kill_cabinet" = "$i" ] && continue
  [ "$status" = 0 ] && [ "$left" = yes ] && [ "$up" = "link up: $n cabinets agree" ] || result=1
done
pids=()
exit $result
