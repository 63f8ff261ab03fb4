# What the bench scripts share (sourced): the corpus, and the timing.
#
# The corpus: the HTML documentation
# of Python 3.11 and PostgreSQL 15 (Debian's python3.11-doc and
# postgresql-doc-15), copied $copies times below $corpus/tree with symlinks
# resolved, so that every tool sees the same plain files. Built once; a
# stamp names the number of copies it holds.
corpus_sources=(/usr/share/doc/python3.11/html /usr/share/doc/postgresql-doc-15/html)

# build_corpus CORPUS COPIES: makes CORPUS/tree unless it holds COPIES copies.
build_corpus() {
  local corpus=$1 copies=$2 source i
  local tree=$corpus/tree stamp=$corpus/.complete-$copies
  for source in "${corpus_sources[@]}"; do
    [[ -d $source ]] || { echo "bench: $source is missing (install its -doc package)" >&2; return 2; }
  done
  [[ -e $stamp ]] && return 0
  echo "building the corpus in $tree ..." >&2
  rm -rf "$corpus"
  mkdir -p "$tree"
  for ((i = 1; i <= copies; i++)); do
    for source in "${corpus_sources[@]}"; do
      mkdir -p "$tree/copy$i"
      cp -rL "$source" "$tree/copy$i/$(basename "$(dirname "$source")")"
    done
  done
  touch "$stamp"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

# time_runs_after BEFORE COMMAND...: times COMMAND $runs times, each after
# the shell command BEFORE (untimed), its output in $scratch/out; sets
# `elapsed` (median seconds) and `peak_mib` (peak resident memory).
time_runs_after() {
  local before=$1
  shift
  local -a times=()
  local peak=0 kib start end r
  for ((r = 0; r < runs; r++)); do
    eval "$before"
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$scratch/mem" "$@" >"$scratch/out" 2>/dev/null || true
    end=$(date +%s%N)
    times+=("$(awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }')")
    kib=$(tail -n 1 "$scratch/mem")
    ((kib > peak)) && peak=$kib
  done
  elapsed=$(printf '%s\n' "${times[@]}" | median)
  peak_mib=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
}

# time_runs COMMAND...: the same with nothing before each run.
time_runs() { time_runs_after : "$@"; }
