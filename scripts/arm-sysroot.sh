#!/usr/bin/env bash
# Builds a small private sysroot of the armel libraries that the ARM build
# links: the Debian packages are downloaded for armel with apt lists of their
# own and unpacked into the folder, so the machine itself never gains a
# foreign architecture. Idempotent: a complete sysroot is left as it is.
#   usage: scripts/arm-sysroot.sh <folder>
set -euo pipefail
dest=${1:?usage: arm-sysroot.sh <folder>}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
stamp="$dest/.complete"
packages=(
  libpng16-16 libpng-dev zlib1g zlib1g-dev liblzo2-2 liblzo2-dev
  libsdl1.2debian libsdl1.2-dev libsdl-mixer1.2 libsdl-mixer1.2-dev
  libgtest-dev libgmock-dev
  # What SDL 1.2 and the mixer load at run time, so the handheld program runs
  # under the emulator (the libraries their packages need, without tools,
  # data or sound fonts).
  libsdl1.2-compat libsdl1.2-compat-shim libsdl2-2.0-0
  libasound2 libasyncns0 libblkid1 libbsd0 libcaca0 libcap2 libdb5.3 libdbus-1-3
  libdecor-0-0 libdrm2 libexpat1 libffi8 libflac12 libfluidsynth3 libgbm1
  libgcrypt20 libglib2.0-0 libgomp1 libgpg-error0 libinstpatch-1.0-2
  libjack-jackd2-0 liblz4-1 liblzma5 libmad0 libmd0 libmikmod3 libmount1
  libmp3lame0 libmpg123-0 libncursesw6 libogg0 libopenal1 libopus0 libpcre2-8-0
  libpulse0 libreadline8 libsamplerate0 libselinux1 libslang2 libsndfile1
  libsndio7.0 libsystemd0 libtinfo6 libvorbis0a libvorbisenc2 libvorbisfile3
  libwayland-client0 libwayland-cursor0 libwayland-egl1 libwayland-server0
  libx11-6 libx11-xcb1 libxau6 libxcb1 libxcursor1 libxdmcp6 libxext6 libxfixes3
  libxi6 libxkbcommon0 libxrandr2 libxrender1 libxss1 libzstd1
)
want="${packages[*]}"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  exit 0
fi

work="$dest/.apt"
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/debs"
apt_opts=(
  -o "APT::Architecture=armel" -o "APT::Architectures=armel"
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache::Archives=$work/archives"
  -o "Dir::State::Status=$work/status" -o "Debug::NoLocking=1"
)
: >"$work/status"
apt-get "${apt_opts[@]}" update -qq
(cd "$work/debs" && apt-get "${apt_opts[@]}" download "${packages[@]/%/:armel}" -qq)
for deb in "$work/debs"/*.deb; do
  dpkg-deb -x "$deb" "$dest"
done
# The cross compiler's C library and loader, so the emulator finds one tree.
for d in lib usr/lib; do mkdir -p "$dest/$d"; done
cp -an /usr/arm-linux-gnueabi/lib/. "$dest/lib/" 2>/dev/null || true
# Development symlinks that point at absolute paths are made relative.
find "$dest/usr/lib" -type l | while read -r link; do
  target=$(readlink "$link")
  case "$target" in
    /*) ln -sfn "$dest$target" "$link" ;;
  esac
done
rm -rf "$work/archives" "$work/debs"
echo "$want" >"$stamp"
