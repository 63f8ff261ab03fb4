#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need on a
# minimal Debian 12. Safe to run again: apt-get skips what is present.
# Usage: scripts/install-deps.sh [--bench] [--package]
#   --bench    adds the peer searchers and the corpus
#   --package  adds what scripts/package-linux.sh and the fresh-root
#              package test use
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
  chromium                            # renders the matching-lines page headless
  python3 unicode-data python3-webencodings  # the engine's generated text tables
)
for option in "$@"; do
  case $option in
    --bench) packages+=(ripgrep ugrep time hyperfine python3 python3.11-doc postgresql-doc-15 linux-perf) ;;
    # The package's checks, the completions' shells, the fresh Debian root.
    --package) packages+=(dpkg-dev lintian desktop-file-utils appstream zsh fish debootstrap) ;;
    *) echo "install-deps: unknown option $option" >&2; exit 2 ;;
  esac
done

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
