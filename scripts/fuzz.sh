#!/usr/bin/env bash
# Fuzzing by hand with libFuzzer (clang). CI does not fuzz: it replays fuzz/corpus/ as tests.
#
#   bash scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [TARGET...]   fuzz each target (all by default)
#   bash scripts/fuzz.sh --seeds                                   rewrite the seed corpus in the tree
#   bash scripts/fuzz.sh --list                                    name the targets
#
# The fuzzing build is its own folder (RACER_FUZZ_BUILD, default build-fuzz). Each target starts
# from its seed corpus and grows its corpus outside the tree (RACER_FUZZ_WORK, default
# $HOME/.cache/racer-fuzz/<target>); a crashing input lands in <work>/<target>/findings/. An input
# that found a defect goes into fuzz/corpus/<target>/ as found-<what> once the defect is mended.
# At the end every target's executions and findings are listed. Exit status 1 when anything was
# found.
set -eu
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
seconds=300
parallel=3
mode=fuzz
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t) seconds=${2-}; shift $(($# > 1 ? 2 : 1)) ;;
    -j) parallel=${2-}; shift $(($# > 1 ? 2 : 1)) ;;
    --seeds) mode=seeds; shift ;;
    --list) mode=list; shift ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

# libFuzzer takes a time of 0 or less, or one it cannot read, as no limit at all.
if ! [[ "$seconds" =~ ^[0-9]{1,7}$ ]] || ((10#$seconds == 0)); then
  echo "-t takes a positive whole number of seconds (it is '$seconds')" >&2
  exit 2
fi
seconds=$((10#$seconds))
if ! [[ "$parallel" =~ ^[0-9]{1,4}$ ]] || ((10#$parallel == 0)); then
  echo "-j takes a positive whole number of targets at once (it is '$parallel')" >&2
  exit 2
fi
parallel=$((10#$parallel))

all=()
for f in fuzz/*.cpp; do
  n=$(basename "$f" .cpp)
  case "$n" in replay_main|seeds|fuzz_support|gl_check) continue ;; esac
  all+=("$n")
done
if [ "$mode" = list ]; then printf '%s\n' "${all[@]}"; exit 0; fi
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
build_targets=()
declare -A known
for t in "${all[@]}"; do known[$t]=1; done
for t in "${targets[@]}"; do
  [ -n "$t" ] && [ -n "${known[$t]+1}" ] || { echo "no fuzz target '$t' (--list names them)" >&2; exit 2; }
  build_targets+=(--target "fuzz_$t")
done

bash scripts/setup.sh
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$top")} CCACHE_NOHASHDIR=1
build=${RACER_FUZZ_BUILD:-$top/build-fuzz}
# The compilers are named only for a new folder: naming them again would empty the cache.
compilers=()
[ -f "$build/CMakeCache.txt" ] || compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
cmake -S . -B "$build" -G Ninja "${compilers[@]}" -DRACER_FUZZ=ON -DRACER_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$mode" = seeds ]; then
  cmake --build "$build" -j "$parallel" --target fuzz_seeds
  "$build/fuzz/fuzz_seeds" "$top/fuzz/corpus"
  exit 0
fi
cmake --build "$build" -j "$parallel" "${build_targets[@]}"

work=${RACER_FUZZ_WORK:-$HOME/.cache/racer-fuzz}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_one() {
  local t=$1 dir=$work/$1
  mkdir -p "$dir/corpus" "$dir/findings"
  touch "$dir/start"
  # One worker process that is restarted after a finding, so one defect does not end the run.
  "$build/fuzz/fuzz_$t" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -rss_limit_mb=4096 -max_len=262144 -timeout=30 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" "$top/fuzz/corpus/$t" >"$dir/log" 2>&1 || true
}
running=0
for t in "${targets[@]}"; do
  rm -f "$work/$t/log"
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then wait -n || true; running=$((running - 1)); fi
done
wait || true

found=0
printf '%-14s %12s %8s  %s\n' target executions corpus findings
for t in "${targets[@]}"; do
  log=$work/$t/log
  execs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' "$log" | tail -1)
  units=$(ls "$work/$t/corpus" 2>/dev/null | wc -l)
  # New findings only: what an earlier run found stays in its folder.
  new=$(find "$work/$t/findings" -type f -newer "$work/$t/start" 2>/dev/null | wc -l)
  report=$(grep -m1 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log" || true)
  # A report without an input of its own (a crash in start-up) counts too.
  [ -n "$report" ] && [ "$new" -eq 0 ] && new=1
  [ "$new" -gt 0 ] && found=1
  printf '%-14s %12s %8s  %s %s\n' "$t" "${execs:-?}" "$units" "$new" "${report:+($report)}"
done
exit $found
