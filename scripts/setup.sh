#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the headless display (xdotool presses the
# game's keys there), the linked-cabinet lab
# (network namespaces: ip, ss, unshare, nsenter), the fuzzing build (clang with libFuzzer) and the
# scripts' supervisor (dumb-init, scripts/stop_relay.sh) need,
# when missing.
set -eu
pkgs="cmake ninja-build ccache g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  freeglut3-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev
  xserver-xorg-core xserver-xorg-video-dummy x11-utils x11-xserver-utils xauth imagemagick xdotool
  libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev libopenal-dev
  clang libclang-rt-dev iproute2 util-linux dumb-init"
# One look at what is installed, before the relay's traps are set (it reads a command's output): a
# stop during it ends the script at once with the signal, and no package is ever counted missing
# because its look was cut short.
installed=$'\n'$(dpkg-query -W -f='${Package} ${Status}\n' $pkgs 2>/dev/null || :)$'\n'
missing=""
for p in $pkgs; do
  [[ "$installed" == *$'\n'"$p install ok installed"$'\n'* ]] || missing="$missing $p"
done
[ -n "$missing" ] || exit 0
# A stop signal from here on reaches apt-get, which ends before this script does
# (scripts/stop_relay.sh).
case ${BASH_SOURCE[0]} in */*) scripts=${BASH_SOURCE[0]%/*} ;; *) scripts=. ;; esac
source "$scripts/stop_relay.sh"
echo "installing:$missing"
# The program runs without a terminal of its own (scripts/stop_relay.sh): sudo asks for the password
# on the standard error and reads it from the standard input, the user's terminal.
sudo=()
[ "$EUID" -eq 0 ] || sudo=(sudo -S)
for args in "update -qq" "install -y -qq$missing"; do
  status=0
  relay_run "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get $args || status=$?
  [ -n "$stop" ] && exit_stopped
  [ "$status" = 0 ] || exit "$status"
done
