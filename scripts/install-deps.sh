#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need on a
# minimal Debian 12. Safe to run again: apt-get skips what is present.
# Usage: scripts/install-deps.sh [--bench]   (--bench adds the peer searchers)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev            # libFuzzer and the sanitizer runtimes
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev libgl-dev              # QtCore/QtWidgets (no recommends)
  xvfb xauth xdg-utils                # display for the smoke run, page opener
  fonts-dejavu-core
  g++-mingw-w64-x86-64-posix          # the Windows cross build
  wine64 zip                          # its tests under Wine, its archive
  nsis                                # the Windows installer (makensis)
)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(ripgrep ugrep time hyperfine python3 python3.11-doc postgresql-doc-15)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
