#!/usr/bin/env bash
# The search index (korvalin-search --index) on the bench corpus: each
# query with the index (built and unchanged), without it, and by ripgrep's
# default run, all in this run; the first indexed search (building), a
# search after one file changed, the index's size against the text it
# indexed and the peak memory of the building search. Checks first that
# each query lists the same files with and without the index.
#
# Usage: bench/job/index_search.sh [BINARY]
#   BINARY  korvalin-search to measure (default build/cli/korvalin-search)
# Environment:
#   KORVALIN_BENCH_DIR  the corpus (default build/bench-corpus; built as
#                       bench/job/whole_search.sh builds it)
#   RUNS                timed runs per measurement (default 5)
# Needs ripgrep, time and the -doc packages of the corpus
# (scripts/install-deps.sh --bench).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/job/common.sh

binary=$(realpath "${1:-build/cli/korvalin-search}")
corpus=$(realpath -m "${KORVALIN_BENCH_DIR:-build/bench-corpus}")
runs=${RUNS:-5}
copies=8
for tool in "$binary" rg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "index_search: $tool is missing" >&2; exit 2; }
done

tree=$corpus/tree
build_corpus "$corpus" "$copies" || exit 2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config" "$scratch/pages" "$scratch/cache"
export XDG_CONFIG_HOME=$scratch/config TEMPDIR=$scratch/pages XDG_CACHE_HOME=$scratch/cache

mapfile -d '' candidates < <(find "$tree" -type f \( -name '*.htm' -o -name '*.html' -o -name '*.txt' \) -print0)
bytes=$(du -cb "${candidates[@]}" | tail -n 1 | cut -f 1)
printf 'processor: %s; %d cores\n' \
  "$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -n 1)" "$(nproc)"
printf 'corpus: %d candidate files, %d MB, in %s\n' "${#candidates[@]}" $((bytes / 1000000)) "$tree"
cat "${candidates[@]}" >/dev/null  # warm the page cache

ks=("$binary" --list --no-open -q -r -m '*.htm; *.html; *.txt')
rg_base=(rg -uu -l -F --no-unicode --iglob '*.htm' --iglob '*.html' --iglob '*.txt')

# The first indexed search builds the index: timed once per run, the index
# dropped before each.
time_runs_after "\"$binary\" --drop-index \"$tree\" >/dev/null 2>&1 || true" "${ks[@]}" --index function "$tree"
build_time=$elapsed
build_peak=$peak_mib
time_runs "${ks[@]}" function "$tree"
plain_common=$elapsed

# name; korvalin arguments; ripgrep options and strings (-e each)
queries=(
  "rare word;frobnicate;-e frobnicate"
  "all of two rare;Knuth&Mandelbrot;"
  "ignore case rare;-i FROBNICATE;-i -e FROBNICATE"
  "common word;function;-e function"
)
printf '\n%-18s %9s %9s %9s %8s %8s\n' query index plain rg idx/pl idx/rg
for query in "${queries[@]}"; do
  IFS=';' read -r name kargs ropts <<<"$query"
  # shellcheck disable=SC2206
  kwords=($kargs)
  "${ks[@]}" "${kwords[@]}" "$tree" | sort >"$scratch/plain" || true
  "${ks[@]}" --index "${kwords[@]}" "$tree" | sort >"$scratch/indexed" || true
  cmp -s "$scratch/plain" "$scratch/indexed" || { echo "index_search: $name: the index changed the answer" >&2; exit 1; }
  time_runs "${ks[@]}" --index "${kwords[@]}" "$tree"
  with=$elapsed
  time_runs "${ks[@]}" "${kwords[@]}" "$tree"
  without=$elapsed
  rg_time=-
  if [[ -n $ropts ]]; then
    # shellcheck disable=SC2206
    time_runs "${rg_base[@]}" $ropts "$tree"
    rg_time=$elapsed
  fi
  printf '%-18s %9s %9s %9s %8s %8s\n' "$name" "$with" "$without" "$rg_time" \
    "$(ratio "$with" "$without")" "$(ratio "$with" "$rg_time")"
done

# One file changed before each run: it is searched and indexed again.
changed=${candidates[0]}
cp "$changed" "$scratch/original"
time_runs_after "echo '<!-- changed -->' >>\"$changed\"" "${ks[@]}" --index frobnicate "$tree"
one_changed=$elapsed
cp "$scratch/original" "$changed"
time_runs "${ks[@]}" frobnicate "$tree"
plain_rare=$elapsed

"$binary" --index-info "$tree" >"$scratch/info"
text=$(sed -n 's/^Text indexed: *\([0-9,]*\).*/\1/p' "$scratch/info" | tr -d ,)
disk=$(sed -n 's/^Size on disk: *\([0-9,]*\).*/\1/p' "$scratch/info" | tr -d ,)
printf '\n%-34s %9s %9s %8s\n' measure value plain ratio
printf '%-34s %9s %9s %8s\n' "first indexed search (s)" "$build_time" "$plain_common" "$(ratio "$build_time" "$plain_common")"
printf '%-34s %9s %9s %8s\n' "one file changed, rare word (s)" "$one_changed" "$plain_rare" "$(ratio "$one_changed" "$plain_rare")"
printf '%-34s %9s %9s %8s\n' "index size / text indexed (MB)" "$((disk / 1000000))" "$((text / 1000000))" "$(ratio "$disk" "$text")"
printf '%-34s %9s\n' "peak memory while building (MiB)" "$build_peak"
