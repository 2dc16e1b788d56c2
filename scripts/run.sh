#!/usr/bin/env bash
# Set-up, build, build the sample data tree and run `racer` on it: on the user's display when there
# is one, else on the headless server. The build makes only what runs here (the game, the sample
# data writer, the generated vertex and fragment programs and the game test menu); the tests and
# benchmarks are built by scripts/test.sh. TEST ends racer into the game test menu and leaving the
# menu starts racer again, as on the cabinet (scripts/cabinet.sh). The run itself is
# scripts/launch.sh, started once the build is done, in the folder the user started in: a relative
# RACER_BUILD_DIR or RACER_BOARD_ROOT means that folder.
# A stop signal (SIGINT, SIGTERM, SIGHUP) at any moment reaches the step that runs (the set-up,
# cmake, ninja, the launcher and what it runs) once, which ends before this script does, with 128 +
# the signal; Ctrl+Z stops them all until `fg` (scripts/stop_relay.sh).
set -u
case ${BASH_SOURCE[0]} in */*) scripts=${BASH_SOURCE[0]%/*} ;; *) scripts=. ;; esac
source "$scripts/stop_relay.sh" || exit 1
absolute "$scripts/.." || exit 1
top=$dir
scripts=$top/scripts
relay_step bash "$scripts/setup.sh"
build=${RACER_BUILD_DIR:-$top/build-run}
[[ "$build" == /* ]] || build=$PWD/$build
relay_step cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# ninja itself rather than `cmake --build`: a stop passed on to ninja ends its compile jobs and waits
# for them, where cmake would leave ninja running.
relay_step ninja -C "$build" racer make_sample_data shader_vs fs_programs demofw_host
relay_run bash "$scripts/launch.sh" "$build"
status=$?
[ -n "$stop" ] && exit_stopped
exit "$status"
