#!/usr/bin/env bash
# Set-up, build with AddressSanitizer and UndefinedBehaviorSanitizer, and every test on headless
# servers. Exit status non-zero on any failure or skip. A stop signal (Ctrl+C, SIGTERM, a closed
# terminal) at any moment is passed on to the step that runs (the set-up, cmake, ninja, ctest),
# which ends first; then the shared server is stopped and the script ends with 128 + the signal.
# Ctrl+Z stops the step and the script alike (scripts/stop_relay.sh). A relative RACER_BUILD_DIR or
# RACER_XORG_LOG_DIR means the folder the script was started in.
set -u
# How many jobs: the CPUs this script may run on (taskset), read before the relay's traps are set
# (no command substitution after them, scripts/stop_relay.sh).
jobs=$(nproc)
case ${BASH_SOURCE[0]} in */*) scripts=${BASH_SOURCE[0]%/*} ;; *) scripts=. ;; esac
source "$scripts/stop_relay.sh" || exit 1
absolute "$scripts/.." || exit 1
top=$dir
build=${RACER_BUILD_DIR:-$top/build-test}
[[ "$build" == /* ]] || build=$PWD/$build
# The servers' logs go where the user asked, whatever folder a test runs in.
[ -z "${RACER_XORG_LOG_DIR:-}" ] || [[ "$RACER_XORG_LOG_DIR" == /* ]] || export RACER_XORG_LOG_DIR=$PWD/$RACER_XORG_LOG_DIR
relay_step bash "$top/scripts/setup.sh"
# Line tables only (-g1): the sanitizers' reports keep their files and lines, and a small machine
# compiles and links the whole tree in half the time full debug information takes. The test
# programs' own sources (assertion macros by the thousand, little work at run time) are compiled
# unoptimised and without the sanitizers' instrumentation, a quarter of the time they take with
# it: the game, its libraries and the test-support library they drive keep both sanitizers at -O2.
relay_step cmake -S "$top" -B "$build" -G Ninja -DRACER_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DRACER_TEST_CXX_FLAGS="-O0 -fno-sanitize=all"
# ninja itself rather than `cmake --build`: a stop passed on to ninja ends its compile jobs and waits
# for them, where cmake would leave ninja running.
relay_step ninja -C "$build" -j "$jobs"

# The shared server lives as long as this script (scripts/xserver.sh); its log is removed when every
# test passed, and named when not. The clean-up (scripts/stop_relay.sh) runs to its end whatever
# signals come meanwhile.
server_dir=$build
trap 'relay_finish $?' EXIT
server_start || { [ -n "$stop" ] && exit_stopped; exit 1; }
export RACER_REQUIRE_GL=1
# The address sanitizer keeps freed blocks out of use until 64 MB more are freed (256 MB by
# default): the software renderer allocates and frees large buffers by the thousand, and fresh
# pages for each of them cost a third of a picture test's time. Use after free is still caught.
# The leak checker does not follow the thread-local blocks of libraries opened at run time (the
# audio and display drivers'): its record of them can hold a stale entry, and its check at the
# program's end then reads through it and crashes (on a two-core machine in about one run of four
# of the test-program runner). Memory those blocks alone hold is the drivers' own. The test
# programs and the programs they start set this themselves (tests/test_main.cpp,
# testsupport/run_program.cpp); options of the caller's come after and win. Every block the heap
# hands out is filled with 0xbe (only its first 4 KB by default): code or a test that leans on fresh
# heap memory reading zero fails here every time, where the plain build passes or fails by what an
# earlier test left in the block it gets again.
export ASAN_OPTIONS=quarantine_size_mb=64:intercept_tls_get_addr=0:max_malloc_fill_size=2147483647${ASAN_OPTIONS:+:$ASAN_OPTIONS}
# A skipped test fails here (tests/test_main.cpp), and the linked-cabinet tests in network
# namespaces fail instead of skipping when none can be made.
export RACER_NO_SKIP=1
# No warm-up helper processes: with whole-program tests side by side the helpers (lower priority,
# about 500 MB each under the sanitizers) are starved, and a paced racer compiles what they leave
# a few programs a frame in the screens after SYSTEM, so how long its frames take there would
# depend on the machine's load. Without helpers the game draws its warm-ups itself during
# start-up; the held path has tests of its own.
export RACER_WARM_UP_HELPERS=${RACER_WARM_UP_HELPERS:-0}
export RACER_REQUIRE_NETNS=1
cd "$build" || exit 1
# Whole-program and display-mode tests start a headless server each (scripts/xserver.sh run) and
# run side by side; the rest share the one started above. Every test runs once: a skip is a
# failure here (tests/test_main.cpp), and any test ctest still reports as skipped or not run is
# listed and fails the run. ctest writes what it prints to ctest.log as well. A stop reaches ctest
# and each of its tests once (they are one process group under the supervisor, with no terminal,
# so they never stop on it); ctest waits for its tests, and the script for what is left of them.
relay_run ctest --output-on-failure -j "$jobs" --timeout 600 -O ctest.log
status=$?
[ -n "$stop" ] && exit_stopped
sed -n '/The following tests did not run:/,/^$/p' ctest.log | grep -E '^[[:space:]]+[0-9]+ - ' > skipped.txt
if [ -s skipped.txt ]; then
  echo "Tests that did not run (skipped), each a failure here:"
  cat skipped.txt
  status=1
fi
# Cases that skipped inside a program that ran (its entry failed because of them).
grep -oE '^\[  SKIPPED \] [A-Za-z_][A-Za-z0-9_/]*\.[A-Za-z0-9_/]+' ctest.log | sort -u | sed 's/^\[  SKIPPED \] /  /' > skipped.txt
if [ -s skipped.txt ]; then
  echo "Test cases that skipped, each a failure here:"
  cat skipped.txt
  status=1
fi
rm -f skipped.txt
# The slowest tests, for the figures of a run.
echo "Slowest tests (seconds):"
sort -k3 -n -r Testing/Temporary/CTestCostData.txt 2>/dev/null | awk 'NF == 3 { print "  " $3 "  " $1 }' | head -15
exit $status
