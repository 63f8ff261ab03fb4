#!/usr/bin/env bash
# Installs what building, testing, measuring or packaging Korvalin needs on
# a minimal Debian 12. Safe to run again: apt-get skips what is present.
# Usage: scripts/install-deps.sh [--bench] [--package] [--fresh-root] [--print]
#   (none)        the build and every test, the Windows cross build and its
#                 Wine included (scripts/test.sh, scripts/run.sh)
#   --bench       those, and the peer searchers and the corpus (bench/)
#   --package     only the build of the two programs (compiler, CMake, Qt,
#                 the sources of the generated tables) and the Debian
#                 packaging tools with the completions' shells
#                 (scripts/package-linux.sh)
#   --fresh-root  debootstrap, for tests/package/fresh-root-install.sh
#   --print       prints the packages one a line instead of installing them
# Options add up: --package --fresh-root installs both sets.
set -euo pipefail

# Building korvalin and korvalin-search, tests and benchmarks off.
build=(
  build-essential cmake ninja-build pkg-config
  libre2-dev                          # regular expressions (-E)
  qt6-base-dev libgl-dev              # QtCore/QtWidgets (no recommends)
  python3 unicode-data python3-webencodings  # the engine's generated text tables
  libsqlite3-dev                      # the search index (korvalin-search --index)
)
# The tests of every tree scripts/test.sh builds, and the page opener.
tests=(
  git
  clang libclang-rt-14-dev            # libFuzzer and the sanitizer runtimes
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdg-utils                # display for the smoke run, page opener
  fonts-dejavu-core
  g++-mingw-w64-x86-64-posix          # the Windows cross build
  curl python3-six                    # ... and its RE2 from Debian's source package
  wine64 zip                          # its tests under Wine, its archive
  nsis                                # the Windows installer (makensis)
  chromium                            # renders the matching-lines page headless
)
bench=(ripgrep ugrep time hyperfine python3.11-doc postgresql-doc-15 linux-perf)
# The package's checks and the completions' shells.
package=(dpkg-dev lintian desktop-file-utils appstream zsh fish)
fresh_root=(debootstrap)

want_bench=false want_package=false want_fresh_root=false print=false
for option in "$@"; do
  case $option in
    --bench) want_bench=true ;;
    --package) want_package=true ;;
    --fresh-root) want_fresh_root=true ;;
    --print) print=true ;;
    *) echo "install-deps: unknown option $option" >&2; exit 2 ;;
  esac
done
packages=()
# --fresh-root alone needs nothing more: the package is built already.
if $want_bench || $want_package || ! $want_fresh_root; then packages+=("${build[@]}"); fi
if $want_bench || ! { $want_package || $want_fresh_root; }; then packages+=("${tests[@]}"); fi
if $want_bench; then packages+=("${bench[@]}"); fi
if $want_package; then packages+=("${package[@]}"); fi
if $want_fresh_root; then packages+=("${fresh_root[@]}"); fi
if $print; then
  printf '%s\n' "${packages[@]}"
  exit 0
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
