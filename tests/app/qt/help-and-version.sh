#!/usr/bin/env bash
# korvalin --help and --version answer on standard output and exit 0 before
# the toolkit starts: with no display at all (where starting Qt aborts), and
# with a platform that could show the window (where it would open and wait).
# Usage: help-and-version.sh KORVALIN VERSION
set -uo pipefail
program=${1:?korvalin binary}
version=${2:?project version}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/config"
passed=0
failed=0

# check PLATFORM ARGS... EXPECTED-PATTERN: runs the program with ARGS and
# QT_QPA_PLATFORM set to PLATFORM (unset when empty), and no display.
check() {
  local platform=$1 pattern=${*: -1}
  local args=("${@:2:$#-2}")
  local env_args=(-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
    HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config")
  [[ -n $platform ]] && env_args+=(QT_QPA_PLATFORM="$platform")
  local out status
  out=$(timeout 10 env "${env_args[@]}" "$program" "${args[@]}" 2>"$scratch/err")
  status=$?
  if [[ $status -eq 0 && $out =~ $pattern && ! -s $scratch/err ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: QT_QPA_PLATFORM='$platform' korvalin ${args[*]}: exit $status"
    echo "  standard output: $out"
    echo "  standard error: $(cat "$scratch/err")"
  fi
}

usage='^Usage: korvalin .*--help .*--version '
for platform in '' offscreen; do
  check "$platform" --help "$usage"
  check "$platform" --version "^korvalin ${version//./\\.}\$"
  # The first of the two decides; Qt's options around them change nothing.
  check "$platform" --version --help "^korvalin ${version//./\\.}\$"
  check "$platform" -style fusion --help "$usage"
done
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
