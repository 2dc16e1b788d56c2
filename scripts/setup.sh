#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the headless display (xdotool presses the
# game's keys there), the linked-cabinet lab
# (network namespaces: ip, ss, unshare, nsenter) and the fuzzing build (clang with libFuzzer) need,
# when missing.
set -eu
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
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
fi
