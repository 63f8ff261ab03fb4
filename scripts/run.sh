#!/usr/bin/env bash
# Builds Korvalin and starts it: the window when a display is available,
# otherwise the command-line searcher with the arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
if [[ -x build/app/korvalin && -n "${DISPLAY:-}" && $# -eq 0 ]]; then
  exec build/app/korvalin
fi
if [[ -x build/app/korvalin && $# -eq 0 ]]; then
  echo "No display for the window. Search from the command line instead:" >&2
  echo "  scripts/run.sh [OPTIONS] EXPRESSION [FOLDER]   (scripts/run.sh --help)" >&2
  exit 1
fi
exec build/cli/korvalin-search "$@"
