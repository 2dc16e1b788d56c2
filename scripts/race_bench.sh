#!/usr/bin/env bash
# The race benchmark (bench/race_bench.cpp): builds the release configuration (no sanitizers, -O2)
# in build-release, runs the play demo at every screen size with the software rasteriser's 8 and
# 2 threads (LP_NUM_THREADS), one process a run, and prints one table.
#   bash scripts/race_bench.sh            every size
#   bash scripts/race_bench.sh 800x480    the sizes named
# Uses the display in DISPLAY, or starts a headless X server of its own (scripts/xserver.sh) and
# stops it at the end. RACER_BENCH_JOBS sets the build's parallel jobs (default: all cores).
set -eu
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RACER_RELEASE_DIR:-$top/build-release}
sizes=("$@")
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
  eval "$(bash "$top/scripts/xserver.sh" start)"
  own_x=1
fi
printf '%-9s %4s %7s %7s %7s %7s %6s %7s %7s %7s %6s %6s %6s\n' size thr p50_ms p99_ms p999_ms max_ms over% \
  logic render layer prog tex draws
for s in "${sizes[@]}"; do
  for t in 8 2; do
    if ! LP_NUM_THREADS=$t "$build/bench/race_bench_$s" --benchmark_format=json --benchmark_out="$out" \
        --benchmark_out_format=json >/dev/null 2>&1; then
      printf '%-9s %4s  run failed (%s)\n' "$s" "$t" "$build/bench/race_bench_$s"
      continue
    fi
    python3 - "$out" "$s" "$t" <<'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
r = runs[0] if runs else {}
if "error_message" in r or not r:
    print("%-9s %4s  %s" % (sys.argv[2], sys.argv[3], r.get("error_message", "no result")))
    sys.exit(0)
print("%-9s %4s %7.2f %7.2f %7.2f %7.2f %6.1f %7.2f %7.2f %7.0f %6.0f %6.0f %6.0f" % (
    sys.argv[2], sys.argv[3], r["p50_ms"], r["p99_ms"], r["p999_ms"], r["max_ms"], r["over_pct"],
    r["logic_ms"], r["render_ms"], r["layer_calls"], r["program_binds"], r["texture_binds"], r["draws"]))
EOF
  done
done
echo "(ms a frame over 3,600 frames of the play demo; logic and render: CPU time on the game's thread;"
echo " layer, prog, tex, draws: program-layer calls, program binds, texture binds, draw calls a frame)"
