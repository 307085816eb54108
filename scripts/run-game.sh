#!/usr/bin/env bash
# Installs what is needed, builds the desktop program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
cd build/release/desktop
exec ./blastwick-win32 "$@"
