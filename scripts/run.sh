#!/usr/bin/env bash
# Builds Korvalin and starts it: the window when a display is available,
# otherwise the command-line searcher with the arguments given. Only the two
# programs are built (no tests, no benchmarks), and everything the build
# says goes to standard error, so that standard output is the program's own.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  targets=(korvalin-search)
  # The window is built where Qt is (the tree may have it turned off).
  if cmake --build build --target help | grep -q '^korvalin:'; then
    targets+=(korvalin)
  fi
  cmake --build build -j "$(nproc)" --target "${targets[@]}"
} >&2
if [[ -x build/app/qt/korvalin && -n "${DISPLAY:-}" && $# -eq 0 ]]; then
  exec build/app/qt/korvalin
fi
if [[ -x build/app/qt/korvalin && $# -eq 0 ]]; then
  echo "No display for the window. Search from the command line instead:" >&2
  echo "  scripts/run.sh [OPTIONS] EXPRESSION [FOLDER]   (scripts/run.sh --help)" >&2
  exit 1
fi
exec build/cli/korvalin-search "$@"
