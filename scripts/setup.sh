#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the headless display (xdotool presses the
# game's keys there), the linked-cabinet lab
# (network namespaces: ip, ss, unshare, nsenter) and the fuzzing build (clang with libFuzzer) need,
# when missing.
set -eu
# A stop signal is passed on to apt-get, which ends before this script does (scripts/stop_relay.sh).
case ${BASH_SOURCE[0]} in */*) scripts=${BASH_SOURCE[0]%/*} ;; *) scripts=. ;; esac
source "$scripts/stop_relay.sh"
pkgs="cmake ninja-build ccache g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  freeglut3-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev
  xserver-xorg-core xserver-xorg-video-dummy x11-utils x11-xserver-utils xauth imagemagick xdotool
  libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev libopenal-dev
  clang libclang-rt-dev iproute2 util-linux"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  sudo=()
  [ "$EUID" -eq 0 ] || sudo=(sudo)
  for args in "update -qq" "install -y -qq$missing"; do
    status=0
    relay_run "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get $args || status=$?
    [ -n "$stop" ] && exit_stopped
    [ "$status" = 0 ] || exit "$status"
  done
fi
