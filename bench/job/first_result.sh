#!/usr/bin/env bash
# How soon a streamed list gives its first path: the time of
#   korvalin-search --list -r -m MASKS -i PATTERN FOLDER | head -n 1
# against the full run of the same command, measured alternately in one
# run. Prints the processor model, the median of each and their ratio.
#
# Usage: bench/job/first_result.sh [BINARY [FOLDER [PATTERN [MASKS]]]]
#   defaults: build/cli/korvalin-search, /usr/share/doc, python, *.html
# Environment: RUNS (timed runs of each, default 15), THREADS (-j, default
# the program's own).
set -euo pipefail
cd "$(dirname "$0")/../.."

binary=$(realpath "${1:-build/cli/korvalin-search}")
folder=${2:-/usr/share/doc}
pattern=${3:-python}
masks=${4:-*.html}
runs=${RUNS:-15}
threads=()
[[ -n ${THREADS:-} ]] && threads=(-j "$THREADS")
command=("$binary" --list -q "${threads[@]}" -r -m "$masks" -i "$pattern" "$folder")

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One run of each to warm the caches, and a check that there is a first line.
"${command[@]}" >/dev/null || true
first=$("${command[@]}" | head -n 1 || true)
[[ -n $first ]] || { echo "first_result: the search lists nothing" >&2; exit 2; }

full=() head=()
for ((i = 0; i < runs; i++)); do
  start=$(now); "${command[@]}" >/dev/null || true; end=$(now)
  full+=($(( (end - start) / 1000 )))
  start=$(now); "${command[@]}" | head -n 1 >/dev/null || true; end=$(now)
  head+=($(( (end - start) / 1000 )))
done
full_median=$(printf '%s\n' "${full[@]}" | median)
head_median=$(printf '%s\n' "${head[@]}" | median)

echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) cores"
echo "command:   $(basename "$binary") ${command[*]:1}"
printf '%-22s %10s\n' "run ($runs each)" "median s"
printf '%-22s %10.3f\n' "full" "$(bc -l <<<"$full_median / 1000000")"
printf '%-22s %10.3f\n' "| head -n 1" "$(bc -l <<<"$head_median / 1000000")"
printf '%-22s %10.2f\n' "ratio head/full" "$(bc -l <<<"$head_median / $full_median")"
