#!/usr/bin/env bash
# Builds everything and runs every test: the unit, integration and window
# tests; the job, walk and command-line tests once more on a tmpfs; the same
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer; the
# engine, job and command-line tests under ThreadSanitizer; each fuzz target
# for a bounded time; and the Windows build (mingw-w64) with its tests and
# an end-to-end run under Wine.
# Installs what a fresh Debian 12 lacks first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# Tests never touch the real home folder, profile or temporary folder.
scratch=$(mktemp -d)
tmpfs_scratch=""  # the second run of the walk's tests, on a tmpfs
# Wine's server for the private prefix goes before the prefix does.
trap 'WINEPREFIX=$scratch/wine scripts/wine-run.sh --stop 2>/dev/null || true
rm -rf "$scratch" ${tmpfs_scratch:+"$tmpfs_scratch"}' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config TEMPDIR=$scratch/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TEMPDIR"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== release build and tests"
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DKORVALIN_BENCH=ON
ctest --test-dir build --output-on-failure -j "$jobs"

# A tmpfs lists the newest entry of a folder first, a disk in the order of
# its own index: the job, walk and command-line tests run again with their
# temporary folders on a tmpfs, so that none of them leans on one file
# system's order. /dev/shm is a tmpfs on every Linux; failing that, the
# user's runtime folder, or /tmp where it is one.
tmpfs_base=""
for candidate in /dev/shm "/run/user/$(id -u)" /tmp; do
  if [[ -d $candidate && -w $candidate && $(stat -f -c %T "$candidate" 2>/dev/null) == tmpfs ]]; then
    tmpfs_base=$candidate
    break
  fi
done
if [[ -z $tmpfs_base ]]; then
  echo "== job, walk and command-line tests on a tmpfs: skipped, no writable tmpfs found"
else
  echo "== job, walk and command-line tests again with TMPDIR and TEMPDIR on a tmpfs ($tmpfs_base)"
  tmpfs_scratch=$(mktemp -d -p "$tmpfs_base" korvalin-tests.XXXXXX)
  for suite in build/tests/job/korvalin_*_tests build/tests/platform/korvalin_platform_tests \
    build/tests/cli/korvalin_search_{cli,command}_tests; do
    echo "-- $(basename "$suite")"
    TMPDIR=$tmpfs_scratch TEMPDIR=$tmpfs_scratch "$suite" --gtest_brief=1
  done
  rm -rf "$tmpfs_scratch"
  tmpfs_scratch=""
fi

echo "== fuzz targets (${FUZZ_SECONDS:-20} s each)"
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVALIN_FUZZ=ON -DKORVALIN_TESTS=OFF -DKORVALIN_GUI=OFF
for target in build-fuzz/fuzz/fuzz_*; do
  [[ -x $target ]] || continue
  corpus=$scratch/corpus-$(basename "$target")
  mkdir -p "$corpus"
  echo "-- $(basename "$target")"
  "$target" -max_total_time="${FUZZ_SECONDS:-20}" -print_final_stats=0 "$corpus" 2>&1 | tail -n 2
done

echo "== sanitizer build and tests"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKORVALIN_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== thread sanitizer build: engine, job and command-line tests"
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DKORVALIN_TSAN=ON -DKORVALIN_GUI=OFF
for suite in build-tsan/tests/engine/korvalin_engine_tests \
  build-tsan/tests/job/korvalin_{expression,search_job,parallel_job,lines}_tests \
  build-tsan/tests/cli/korvalin_search_{cli,command}_tests; do
  echo "-- $(basename "$suite")"
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$suite" --gtest_brief=1
done
# The engine's text-mode reader, tested with the platform layer, and the
# browser launcher, whose thread watches the opener.
echo "-- korvalin_platform_tests (text mode, browser launcher)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/tests/platform/korvalin_platform_tests \
  --gtest_brief=1 --gtest_filter='TextModeFile.*:ProgramLauncher.*:BrowserCommands.*'
echo "== Windows cross build and tests under Wine"
# A private prefix in the scratch folder, made once for the whole run (its
# first start is the slow part); no display, no debug output.
export WINEPREFIX=$scratch/wine
windows_start=$SECONDS
scripts/wine-run.sh wineboot -i >/dev/null 2>&1
scripts/build-windows.sh build-windows -DCMAKE_BUILD_TYPE=Release
# Console programs: no display, even where the caller has one.
env -u DISPLAY ctest --test-dir build-windows --output-on-failure -j "$jobs"
echo "-- the window, the portable zip and the installer under Wine on Xvfb"
scripts/package-windows.sh --built build-windows >/dev/null
tests/app/win32/windows-window-smoke.sh build-windows "$scratch/window-smoke" \
  build-windows/korvalin-setup.exe
echo "-- the Windows part took $(( (SECONDS - windows_start + 30) / 60 )) min"
