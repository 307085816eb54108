#!/usr/bin/env bash
# Installs what is needed, builds the desktop program and starts it. The
# program starts in the folder this script was started in, so relative names
# in its settings (DESKTOP_HOST_SCRIPT=examples/play.txt from the
# repository's root) count from there; it finds its resources beside itself.
set -euo pipefail
root=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF >/dev/null
# The job count the user set for CMake builds, else one a core.
cmake --build "$root/build/release" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
exec "$root/build/release/desktop/blastwick-win32" "$@"
