#!/usr/bin/env bash
# Runs the real window on a virtual X display: clicks and types into it,
# saves its picture, searches a small folder and closes it.
# Usage: tests/app/qt/smoke-xvfb.sh [BUILD_DIR] [SCREENSHOT]
#   BUILD_DIR   default: build      SCREENSHOT  default: docs/screenshot.png
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
shot=${2:-docs/screenshot.png}
program=$build/tests/app/qt/window_smoke
if [[ ! -x $program ]]; then
  cmake --build "$build" --target window_smoke
fi
command -v xvfb-run >/dev/null || { echo "smoke-xvfb: xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
mkdir -p "$(dirname "$shot")"
shot=$(realpath "$(dirname "$shot")")/$(basename "$shot")
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$program" "$shot"
echo "smoke-xvfb: picture in $shot"
