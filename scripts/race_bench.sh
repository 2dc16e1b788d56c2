#!/usr/bin/env bash
# The race benchmark (bench/race_bench.cpp): builds the release configuration (no sanitizers, -O2)
# in build-release, runs both scenes (the play demo and the stress stage) at every screen size
# with the software rasteriser's 8 and 2 threads (LP_NUM_THREADS), one process a run, and prints
# one table.
#   bash scripts/race_bench.sh                    every size
#   bash scripts/race_bench.sh 800x480            the sizes named
#   bash scripts/race_bench.sh --allow-load ...   report runs on a machine whose load average was
#                                                 above one per core (otherwise they are refused)
#   bash scripts/race_bench.sh --frames=600 ...   a shorter run (3,600 frames by default)
# Uses the display in DISPLAY, or starts a headless X server of its own (scripts/xserver.sh) and
# stops it at the end. RACER_BENCH_JOBS sets the build's parallel jobs (default: all cores).
set -eu
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RACER_RELEASE_DIR:-$top/build-release}
sizes=()
opts=()
for a in "$@"; do
  case "$a" in
    --allow-load|--frames=*) opts+=("$a") ;;
    *) sizes+=("$a") ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(800x480 640x480 1280x768)

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRACER_SANITIZE=OFF \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -g1 -DNDEBUG" >/dev/null
targets=(shader_vs fs_programs)
for s in "${sizes[@]}"; do targets+=("race_bench_$s"); done
cmake --build "$build" -j "${RACER_BENCH_JOBS:-$(nproc)}" --target "${targets[@]}" >/dev/null

out=$(mktemp)
own_x=0
finish() {
  rm -f "$out"
  if [ "$own_x" = 1 ]; then bash "$top/scripts/xserver.sh" stop; fi
}
trap finish EXIT
if [ -z "${DISPLAY:-}" ]; then
  eval "$(bash "$top/scripts/xserver.sh" start $$)"
  own_x=1
fi
printf '%-6s %-9s %3s %6s %6s %6s %6s %5s %5s %6s %5s %4s %4s %5s %6s %6s %6s %5s %4s %4s %11s\n' scene size thr \
  p50_ms p99_ms p999ms max_ms over% logic render layer prog tex draws prims kpix Mpx/s fill% cars objs load
for s in "${sizes[@]}"; do
  for scene in demo stress; do
    case $scene in demo) filter=BM_RaceDemo ;; stress) filter=BM_RaceStress ;; esac
    for t in 8 2; do
      if ! LP_NUM_THREADS=$t "$build/bench/race_bench_$s" ${opts[@]+"${opts[@]}"} --benchmark_filter="^$filter/" \
          --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null 2>&1; then
        printf '%-6s %-9s %3s  run failed (%s)\n' "$scene" "$s" "$t" "$build/bench/race_bench_$s"
        continue
      fi
      python3 - "$out" "$scene" "$s" "$t" <<'PY'
import json, sys
try:
    runs = json.load(open(sys.argv[1]))["benchmarks"]
except ValueError:
    runs = []
r = runs[0] if runs else {}
head = "%-6s %-9s %3s" % (sys.argv[2], sys.argv[3], sys.argv[4])
if "error_message" in r or not r:
    print("%s  %s" % (head, r.get("error_message", "no result")))
    sys.exit(0)
load = "%.1f-%.1f/%d%s" % (r["load_start"], r["load_end"], r["cores"], "!" if r["allowed_load"] else "")
print("%s %6.2f %6.2f %6.2f %6.2f %5.1f %5.2f %6.2f %5.0f %4.0f %4.0f %5.0f %6.0f %6.0f %6.0f %5.1f %4.0f %4.0f %11s" % (
    head, r["p50_ms"], r["p99_ms"], r["p999_ms"], r["max_ms"], r["over_pct"], r["logic_ms"], r["render_ms"],
    r["layer_calls"], r["program_binds"], r["texture_binds"], r["draws"], r["prims"], r["pixels"] / 1000.0,
    r["fill_mpx_s"], r["fill_pct"], r["cars"], r["objects"], load))
PY
    done
  done
done
echo "(ms a frame over the measured frames; logic and render: CPU time on the game's thread; layer, prog,"
echo " tex, draws: program-layer calls, program binds, texture binds, draw calls a frame; prims, kpix:"
echo " primitives submitted and thousands of pixels shaded a frame; Mpx/s: the rasteriser's fill rate in"
echo " a full-screen quad loop of the same run; fill%: a frame's pixels as a share of what it fills in"
echo " 16.7 ms; cars, objs: traffic cars and course objects running; load: one-minute load average at start-end / cores, '!' where --allow-load let it through)"
