#!/usr/bin/env bash
# Builds Korvalin and starts it: the window when a display is available,
# otherwise the command-line searcher with the arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
if [[ -x build/app/korvalin && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) && $# -eq 0 ]]; then
  exec build/app/korvalin
fi
if [[ -x build/app/korvalin && $# -eq 0 ]]; then
  echo "No display: run 'xvfb-run scripts/run.sh' for the window, or search from the" >&2
  echo "command line with 'scripts/run.sh EXPRESSION [FOLDER]' (see --help)." >&2
  exit 1
fi
exec build/cli/korvalin-search "$@"
