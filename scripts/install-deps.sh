#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang git
  # the fuzzers' runtime (only recommended by clang)
  libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # runtime libraries
  libpng-dev zlib1g-dev liblzo2-dev
  # desktop binding: window, OpenGL, sound, movies
  libsdl2-dev libsdl2-mixer-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  # handheld binding: SDL 1.2 (the simulated device's window, audio) and SDL_mixer 1.2
  libsdl1.2-dev libsdl-mixer1.2-dev
  # file requester, display for tests, HTTP test server
  zenity xvfb xauth x11-utils python3
  # window tests: an X client of their own (keys, focus, close requests)
  libx11-dev
  # the game's end-to-end test drives the program through XTest
  libxtst-dev
  # the handheld's processor: cross compiler, user-mode emulator, and file to
  # tell what a build made
  g++-arm-linux-gnueabi qemu-user file
  # a compiler cache the two ARM builds share
  ccache
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
