#!/usr/bin/env bash
# How soon Ctrl-C ends a search: starts korvalin-search on a recursive
# search that reads every file of FOLDER and finds nothing, sends SIGINT
# at a random moment (during the walk, the search or between files), and
# times the signal to the program's exit. Prints each run, then the
# median and the longest, with the processor model. A run that ended
# before the signal, or with another status than 130, is told and left
# out of the figures.
#
# Usage: bench/job/interrupt_latency.sh [BINARY [FOLDER]]
#   BINARY  korvalin-search (default build/cli/korvalin-search), or a
#           korvalin-search.exe, which is run under Wine through
#           scripts/wine-run.sh (WINEPREFIX must name a private prefix; Wine
#           turns SIGINT into the console's Ctrl-C event)
#   FOLDER  the tree to search (default /usr)
# Environment:
#   RUNS      number of interrupted runs (default 15)
#   MAX_WAIT  the latest moment of the signal after the start, in ms (default 1500)
set -euo pipefail
cd "$(dirname "$0")/../.."

binary=$(realpath "${1:-build/cli/korvalin-search}")
folder=${2:-/usr}
runs=${RUNS:-15}
maxWait=${MAX_WAIT:-1500}

launcher=()
if [[ $binary == *.exe ]]; then
  [[ -n ${WINEPREFIX:-} ]] || { echo "interrupt_latency: set WINEPREFIX to a private prefix" >&2; exit 2; }
  launcher=("$PWD/scripts/wine-run.sh")
  "${launcher[@]}" "$binary" --version >/dev/null 2>&1 || true  # the Wine server up before the first timing
fi
[[ -x $binary || ${#launcher[@]} -gt 0 ]] || { echo "interrupt_latency: $binary is missing" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config" "$scratch/pages"
export XDG_CONFIG_HOME=$scratch/config TEMPDIR=$scratch/pages

model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "processor: ${model:-unknown}; $(nproc) cores; ${launcher[*]:-native} $(basename "$binary") on $folder"

latencies=()
for ((run = 1; run <= runs; run++)); do
  delay=$((50 + RANDOM % (maxWait - 50)))
  "${launcher[@]}" "$binary" --list -q -r -m '' 'korvalin-no-such-text' "$folder" \
    >/dev/null 2>"$scratch/err" &
  pid=$!
  sleep "$(printf '0.%03d' "$delay")"
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" || true
    echo "run $run: ended before the signal at ${delay} ms"
    continue
  fi
  start=$(date +%s%N)
  kill -INT "$pid"
  status=0
  wait "$pid" || status=$?
  end=$(date +%s%N)
  ms=$(((end - start) / 1000000))
  if [[ $status -ne 130 ]]; then
    echo "run $run: signal at ${delay} ms, exit status $status (not counted): $(head -c 200 "$scratch/err")"
    continue
  fi
  echo "run $run: signal at ${delay} ms, ended after ${ms} ms"
  latencies+=("$ms")
done

if [[ ${#latencies[@]} -eq 0 ]]; then
  echo "no interrupted run to count" >&2
  exit 1
fi
sorted=($(printf '%s\n' "${latencies[@]}" | sort -n))
count=${#sorted[@]}
echo "signal to exit: median ${sorted[$((count / 2))]} ms, longest ${sorted[$((count - 1))]} ms, of $count runs"
