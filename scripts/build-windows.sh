#!/usr/bin/env bash
# Cross-builds the Windows programs (static korvalin-search.exe and, unless
# -DKORVALIN_TESTS=OFF is given, the test programs) with mingw-w64.
# Usage: scripts/build-windows.sh [DIR] [cmake options...]   (DIR: build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
