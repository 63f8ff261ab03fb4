#!/usr/bin/env bash
# Whole searches on a generated Cyrillic corpus (bench/job/make_cyrillic_corpus.py):
#   1. patterns without non-ASCII letters: this korvalin-search against one
#      built before the Unicode rules (BEFORE), same corpus, same options;
#   2. -i with a Cyrillic pattern against the same search without -i, and
#      against ripgrep's `rg -F -i -j1`;
#   3. the UTF-16 copy of the corpus against the UTF-8 one.
# Every korvalin run reads with one thread (-j 1), as rg -j1 does. Prints
# the processor, the median wall time of RUNS runs of each, side by side,
# the ratios, and for the before/after pairs the instructions counted by
# `perf stat` or callgrind on a tenth of the files (steady where wall
# times on a shared machine are not).
#
# Usage: bench/job/unicode_search.sh [AFTER [BEFORE]]
#   AFTER    korvalin-search to measure (default build/cli/korvalin-search)
#   BEFORE   korvalin-search built before the Unicode rules (optional)
# Environment: KORVALIN_BENCH_DIR (default build/bench-cyrillic), FILES
# (10000), MEGABYTES (300), RUNS (5).
set -euo pipefail
cd "$(dirname "$0")/../.."

after=$(realpath "${1:-build/cli/korvalin-search}")
before=${2:+$(realpath "$2")}
corpus=$(realpath -m "${KORVALIN_BENCH_DIR:-build/bench-cyrillic}")
files=${FILES:-10000}
megabytes=${MEGABYTES:-300}
runs=${RUNS:-5}

stamp=$corpus/.complete-$files-$megabytes
if [[ ! -e $stamp ]]; then
  echo "building the corpus in $corpus ..." >&2
  rm -rf "$corpus"
  python3 bench/job/make_cyrillic_corpus.py "$corpus" "$files" "$megabytes"
  touch "$stamp"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config" "$scratch/pages"
export XDG_CONFIG_HOME=$scratch/config TEMPDIR=$scratch/pages
cat "$corpus"/utf8/* "$corpus"/utf16/* >/dev/null  # warm the page cache

echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "corpus: $files files, $(du -sm "$corpus/utf8" | cut -f1) MB UTF-8, $(du -sm "$corpus/utf16" | cut -f1) MB UTF-16; median of $runs runs"

# Median wall seconds of a command (its output must be the file list).
median() {
  local times=()
  for ((r = 0; r < runs; r++)); do
    local start end
    start=$(date +%s.%N)
    "$@" >"$scratch/out" 2>/dev/null || true
    end=$(date +%s.%N)
    times+=("$(awk -v a="$end" -v b="$start" 'BEGIN { printf "%.3f", a - b }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}
listed() { "$@" 2>/dev/null | wc -l; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# Instructions of one run: perf where the processor's counters can be
# read, else callgrind (on the sample: a tenth of the files).
instructions() {
  local count
  count=$(perf stat -x, -e instructions:u "$@" 2>&1 >/dev/null | grep instructions | cut -d, -f1 || true)
  if [[ $count =~ ^[0-9]+$ ]]; then
    echo "$count"
    return
  fi
  { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null || true; } |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
sample=$scratch/sample
mkdir -p "$sample"
find "$corpus/utf8" -name 'doc*0.txt' -exec cp -t "$sample" {} +
k() { "$1" --list -q -j 1 "${@:2}"; }

printf '\n%-34s %10s %10s %8s %7s\n' "search (UTF-8 corpus)" "this" "other" "ratio" "files"
if [[ -n $before ]]; then
  for query in "needle" "-i needle" "-w needle" "-i -w text"; do
    # shellcheck disable=SC2086
    a=$(median k "$after" $query "$corpus/utf8")
    # shellcheck disable=SC2086
    b=$(median k "$before" $query "$corpus/utf8")
    # shellcheck disable=SC2086
    printf '%-34s %10s %10s %8s %7s\n' "after / before: $query" "$a" "$b" "$(ratio "$a" "$b")" \
      "$(listed k "$after" $query "$corpus/utf8")"
    # shellcheck disable=SC2086
    ia=$(instructions "$after" --list -q -j 1 $query "$sample")
    # shellcheck disable=SC2086
    ib=$(instructions "$before" --list -q -j 1 $query "$sample")
    printf '%-34s %10s %10s %8s\n' "  instructions, sample" "$ia" "$ib" "$(ratio "$ia" "$ib")"
  done
fi

noi=$(median k "$after" привет "$corpus/utf8")
withi=$(median k "$after" -i привет "$corpus/utf8")
rgi=$(median rg -F -i -j1 -l привет "$corpus/utf8")
printf '%-34s %10s %10s %8s %7s\n' "-i Cyrillic / without -i" "$withi" "$noi" "$(ratio "$withi" "$noi")" \
  "$(listed k "$after" -i привет "$corpus/utf8")"
printf '%-34s %10s %10s %8s %7s\n' "-i Cyrillic / rg -F -i -j1" "$withi" "$rgi" "$(ratio "$withi" "$rgi")" \
  "$(listed rg -F -i -j1 -l привет "$corpus/utf8")"
w16=$(median k "$after" -i привет "$corpus/utf16")
printf '%-34s %10s %10s %8s %7s\n' "-i Cyrillic: UTF-16 / UTF-8" "$w16" "$withi" "$(ratio "$w16" "$withi")" \
  "$(listed k "$after" -i привет "$corpus/utf16")"
n16=$(median k "$after" needle "$corpus/utf16")
n8=$(median k "$after" needle "$corpus/utf8")
printf '%-34s %10s %10s %8s %7s\n' "needle: UTF-16 / UTF-8" "$n16" "$n8" "$(ratio "$n16" "$n8")" \
  "$(listed k "$after" needle "$corpus/utf16")"
