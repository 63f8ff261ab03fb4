#!/usr/bin/env bash
# Whole searches on a corpus of real web pages: korvalin-search against
# ripgrep and ugrep, each on one thread and in its default run (every core),
# same masks (*.htm, *.html, *.txt), each tool listing the qualifying files.
# Checks first that every run lists the same files, then prints the median
# wall time of each query, the ratios to ripgrep's one-thread and default
# runs, korvalin's gain from its threads, and the peak resident memory.
#
# Usage: bench/job/whole_search.sh [BINARY [BASELINE]]
#   BINARY    korvalin-search to measure (default build/cli/korvalin-search)
#   BASELINE  an earlier korvalin-search, measured in the same run beside it
#             (columns b -j1 and b, and the ratios k1/b1 and k/b)
# Environment:
#   KORVALIN_BENCH_DIR  where the corpus is built (default build/bench-corpus)
#   RUNS                timed runs per tool and query (default 5)
#   COPIES              copies of the documentation in the corpus (default 8)
#   LINES_ONLY          1: only the table of matching lines (--lines against
#                       the same search without it, side by side)
#   READ_FLOOR          the read_floor program (default: bench/read_floor in
#                       BINARY's build tree); it reads every candidate file
#                       with nothing else, and fl/rg, its time against
#                       ripgrep's default run, is the lowest k/rg that any
#                       reader using read() can reach on this machine
# Needs the Debian packages python3.11-doc, postgresql-doc-15, ripgrep,
# ugrep and time (scripts/install-deps.sh --bench).
set -euo pipefail
cd "$(dirname "$0")/../.."

binary=$(realpath "${1:-build/cli/korvalin-search}")
floor_program=${READ_FLOOR:-$(dirname "$binary")/../bench/read_floor}
baseline=${2:+$(realpath "$2")}
corpus=$(realpath -m "${KORVALIN_BENCH_DIR:-build/bench-corpus}")
runs=${RUNS:-5}
copies=${COPIES:-8}
sources=(/usr/share/doc/python3.11/html /usr/share/doc/postgresql-doc-15/html)

for tool in "$binary" ${baseline:+"$baseline"} rg ugrep /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "whole_search: $tool is missing" >&2; exit 2; }
done
for source in "${sources[@]}"; do
  [[ -d $source ]] || { echo "whole_search: $source is missing (install its -doc package)" >&2; exit 2; }
done

# The corpus: every source copied $copies times, symlinks resolved so that
# every tool sees the same plain files.
tree=$corpus/tree
stamp=$corpus/.complete-$copies
if [[ ! -e $stamp ]]; then
  echo "building the corpus in $tree ..." >&2
  rm -rf "$corpus"
  mkdir -p "$tree"
  for ((i = 1; i <= copies; i++)); do
    for source in "${sources[@]}"; do
      mkdir -p "$tree/copy$i"
      cp -rL "$source" "$tree/copy$i/$(basename "$(dirname "$source")")"
    done
  done
  touch "$stamp"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config" "$scratch/pages"
# korvalin-search writes its pages and its name digit here, not in the home folder.
export XDG_CONFIG_HOME=$scratch/config TEMPDIR=$scratch/pages

mapfile -d '' candidates < <(find "$tree" -type f \( -name '*.htm' -o -name '*.html' -o -name '*.txt' \) -print0)
bytes=$(du -cb "${candidates[@]}" | tail -n 1 | cut -f 1)
printf 'corpus: %d candidate files, %d MB, in %s\n' "${#candidates[@]}" $((bytes / 1000000)) "$tree"
cat "${candidates[@]}" >/dev/null  # warm the page cache

rg_base=(rg -uu -l -F --no-unicode --iglob '*.htm' --iglob '*.html' --iglob '*.txt')
ug_base=(ugrep -r -l -F --include='*.htm' --include='*.html' --include='*.txt')
ks_base=("$binary" --list --no-open -q -r -m '*.htm; *.html; *.txt')
bs_base=("$baseline" "${ks_base[@]:1}")
# The runs measured: each tool on one thread (…1) and in its default run.
tools=(korvalin1 korvalin rg1 rg ugrep1 ugrep)
if [[ -n $baseline ]]; then
  tools+=(baseline1 baseline)
fi

# A thousand alternatives: made-up words, then one the corpus holds, so that
# a file qualifies only by the last of them.
awk 'BEGIN { srand(1000); for (i = 1; i < 1000; i++) { w = ""; n = 6 + int(rand() * 5)
  for (j = 0; j < n; j++) w = w sprintf("%c", 97 + int(rand() * 26)); print w }
  print "tablespace" }' >"$scratch/alternatives"
alternatives=$(paste -s -d '|' "$scratch/alternatives")

# name; korvalin arguments; extra peer options; first word; second word;
# operator (or: -e for both; and: two chained searches; file: the peers read
# the words from the alternatives file); "nobase": no baseline runs (too slow)
queries=(
  "rare word;frobnicate;;frobnicate;;"
  "common word;function;;function;;"
  "ignore case;-i TRANSACTION;-i;TRANSACTION;;"
  "whole word;-w int;-w;int;;"
  "any of two;tablespace|Mandelbrot;;tablespace;Mandelbrot;or"
  "all of two;tablespace&vacuum;;tablespace;vacuum;and"
  "1000 of any;$alternatives;;;;file;nobase"
)

# Writes the command line of one tool for one query to stdout, one shell word a line.
command_for() {  # tool, korvalin args, peer options, word1, word2, operator
  local tool=$1 kargs=$2 popts=$3 w1=$4 w2=$5 op=$6
  local -a cmd threads=()
  if [[ $tool == *1 ]]; then
    tool=${tool%1}
    case $tool in
      korvalin | baseline) threads=(-j 1) ;;
      rg) threads=(-j1) ;;
      ugrep) threads=(-J1) ;;
    esac
  fi
  case $tool in
    korvalin)
      # shellcheck disable=SC2206
      cmd=("${ks_base[@]}" "${threads[@]}" $kargs "$tree")
      ;;
    baseline)
      # shellcheck disable=SC2206
      cmd=("${bs_base[@]}" "${threads[@]}" $kargs "$tree")
      ;;
    rg | ugrep)
      local -a base
      if [[ $tool == rg ]]; then base=("${rg_base[@]}"); else base=("${ug_base[@]}"); fi
      base+=("${threads[@]}")
      # shellcheck disable=SC2206
      local -a opts=($popts)
      if [[ $op == file ]]; then
        cmd=("${base[@]}" "${opts[@]}" -f "$scratch/alternatives" "$tree")
      elif [[ $op == or ]]; then
        cmd=("${base[@]}" "${opts[@]}" -e "$w1" -e "$w2" "$tree")
      elif [[ $op == and ]]; then
        # Two chained searches: the files holding the first word, searched for the second.
        local first second
        first=$(printf '%q ' "${base[@]}" "${opts[@]}" -e "$w1" "$tree")
        if [[ $tool == rg ]]; then
          second=$(printf '%q ' rg -uu -l -F "${threads[@]}" --no-unicode "${opts[@]}" -e "$w2")
        else
          second=$(printf '%q ' ugrep -l -F "${threads[@]}" "${opts[@]}" -e "$w2")
        fi
        cmd=(bash -c "$first | xargs -r -d '\\n' $second")
      else
        cmd=("${base[@]}" "${opts[@]}" -e "$w1" "$tree")
      fi
      ;;
  esac
  printf '%s\n' "${cmd[@]}"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

printf 'processor: %s; %d cores\n' \
  "$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -n 1)" "$(nproc)"

# Times one command line $runs times, interleaved with nothing else; sets
# `elapsed` (median seconds) and `peak_mib`.
time_runs() {
  local -a times=()
  local peak=0 kib start end
  for ((r = 0; r < runs; r++)); do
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

# Matching lines: the whole search writing its page, without and with
# --lines (10 a file) and --lines=0 (all), runs of the three interleaved;
# with a baseline, its runs interleaved too and its row below ("b").
lines_table() {
  printf '\n%-16s %6s | %8s %8s %8s | %7s %7s | %6s %6s %6s\n' query files page '--lines' \
    '--l=0' 'l/page' 'l0/page' 'MiB' 'l MiB' 'l0 MiB'
  local query name kargs files tool
  local -a tools=(k)
  [[ -n $baseline ]] && tools+=(b)
  for query in "rare word;frobnicate" "common word;function" "ignore case;-i TRANSACTION"; do
    IFS=';' read -r name kargs <<<"$query"
    # shellcheck disable=SC2086
    files=$("$binary" --list -q -r -m '*.htm; *.html; *.txt' $kargs "$tree" | wc -l)
    declare -A secs=() mem=() runs_of=()
    local saved_runs=$runs
    runs=1
    for ((round = 0; round < saved_runs; round++)); do
      for tool in "${tools[@]}"; do
        local program=$binary
        [[ $tool == b ]] && program=$baseline
        local -a base=("$program" --no-open -q -r -m '*.htm; *.html; *.txt')
        # shellcheck disable=SC2206
        base+=($kargs)
        time_runs "${base[@]}" "$tree"; runs_of[$tool.plain]+="$elapsed "; mem[$tool.plain]=$peak_mib
        time_runs "${base[@]}" --lines "$tree"; runs_of[$tool.ten]+="$elapsed "; mem[$tool.ten]=$peak_mib
        time_runs "${base[@]}" --lines=0 "$tree"; runs_of[$tool.all]+="$elapsed "; mem[$tool.all]=$peak_mib
      done
    done
    runs=$saved_runs
    for tool in "${tools[@]}"; do
      for kind in plain ten all; do
        # shellcheck disable=SC2086
        secs[$tool.$kind]=$(printf '%s\n' ${runs_of[$tool.$kind]} | median)
      done
      local label=$name
      [[ $tool == b ]] && label="$name (b)"
      printf '%-16s %6d | %7.3fs %7.3fs %7.3fs | %7s %7s | %6s %6s %6s\n' "$label" "$files" \
        "${secs[$tool.plain]}" "${secs[$tool.ten]}" "${secs[$tool.all]}" \
        "$(ratio "${secs[$tool.ten]}" "${secs[$tool.plain]}")" \
        "$(ratio "${secs[$tool.all]}" "${secs[$tool.plain]}")" \
        "${mem[$tool.plain]}" "${mem[$tool.ten]}" "${mem[$tool.all]}"
    done
  done
  printf '\nmedians of %d interleaved runs on %d cores, korvalin-search writing its page\n' \
    "$runs" "$(nproc)"
  printf '(--no-open); l/page and l0/page are the ratios to the same search without lines;\n'
  printf 'rows marked (b) are the baseline; peak RSS (MiB) from /usr/bin/time\n'
}

if [[ ${LINES_ONLY:-0} == 1 ]]; then
  lines_table
  exit 0
fi

# The floor: every candidate file read to its end and nothing else, on one
# thread and on every core, timed as the tools are.
floor="" floor1=""
if [[ -x $floor_program ]]; then
  printf '%s\n' "${candidates[@]}" >"$scratch/candidates"
  time_runs "$floor_program" 1 "$scratch/candidates"
  floor1=$elapsed
  time_runs "$floor_program" "$(nproc)" "$scratch/candidates"
  floor=$elapsed
  printf '\nread floor (no walk, no matching, reads only): %.3fs on one thread, %.3fs on %d\n' \
    "$floor1" "$floor" "$(nproc)"
  # The same with the opens, first reads and closes batched through io_uring.
  if "$floor_program" 1 "$scratch/candidates" batched >/dev/null 2>&1; then
    time_runs "$floor_program" 1 "$scratch/candidates" batched
    batched1=$elapsed
    time_runs "$floor_program" "$(nproc)" "$scratch/candidates" batched
    printf 'the same, calls batched through io_uring: %.3fs on one thread, %.3fs on %d\n' \
      "$batched1" "$elapsed" "$(nproc)"
  fi
else
  printf '\nread floor: %s is missing (build with -DKORVALIN_BENCH=ON), fl/rg left out\n' \
    "$floor_program"
fi

header=$(printf '%-12s %6s | %8s %8s %8s %8s %8s %8s | %6s %6s %6s %6s %6s | %6s %6s %6s' query \
  files 'k -j1' 'k' 'rg -j1' 'rg' 'ug -J1' 'ug' 'k1/rg1' 'k/rg1' 'k/rg' 'fl/rg' 'k1/k' 'k MiB' \
  'rg MiB' 'ug MiB')
if [[ -n $baseline ]]; then
  header+=$(printf ' | %8s %8s %6s %6s %6s' 'b -j1' 'b' 'k1/b1' 'k/b' 'b MiB')
fi
printf '\n%s\n' "$header"
status=0
for query in "${queries[@]}"; do
  IFS=';' read -r name kargs popts w1 w2 op nobase <<<"$query"
  declare -A secs=() mem=()
  reference=""
  for tool in "${tools[@]}"; do
    if [[ $tool == baseline* && -n $nobase ]]; then
      secs[$tool]=0 mem[$tool]=-
      continue
    fi
    mapfile -t cmd < <(command_for "$tool" "$kargs" "$popts" "$w1" "$w2" "$op")
    # The lists first: every run must find the same files.
    "${cmd[@]}" >"$scratch/list" 2>"$scratch/err" || true
    sort "$scratch/list" >"$scratch/list.$tool"
    if [[ -z $reference ]]; then
      reference=$scratch/list.$tool
    elif ! cmp -s "$reference" "$scratch/list.$tool"; then
      echo "whole_search: $name: $tool lists other files than korvalin-search -j 1:" >&2
      diff "$reference" "$scratch/list.$tool" | head -n 10 >&2
      status=1
    fi
    # Into a file, not /dev/null: some tools stop at the first match when
    # they see that nobody reads their output.
    time_runs "${cmd[@]}"
    secs[$tool]=$elapsed
    mem[$tool]=$peak_mib
  done
  files=$(wc -l <"$reference")
  row=$(printf '%-12s %6d | %7.3fs %7.3fs %7.3fs %7.3fs %7.3fs %7.3fs | %6s %6s %6s %6s %6s | %6s %6s %6s' \
    "$name" "$files" "${secs[korvalin1]}" "${secs[korvalin]}" "${secs[rg1]}" "${secs[rg]}" \
    "${secs[ugrep1]}" "${secs[ugrep]}" \
    "$(ratio "${secs[korvalin1]}" "${secs[rg1]}")" \
    "$(ratio "${secs[korvalin]}" "${secs[rg1]}")" "$(ratio "${secs[korvalin]}" "${secs[rg]}")" \
    "$(if [[ -n $floor ]]; then ratio "$floor" "${secs[rg]}"; else printf -- -; fi)" \
    "$(ratio "${secs[korvalin1]}" "${secs[korvalin]}")" \
    "${mem[korvalin]}" "${mem[rg]}" "${mem[ugrep]}")
  if [[ -n $baseline ]]; then
    seconds() { awk -v s="$1" 'BEGIN { if (s > 0) printf "%.3fs", s; else printf "-" }'; }
    row+=$(printf ' | %8s %8s %6s %6s %6s' "$(seconds "${secs[baseline1]}")" \
      "$(seconds "${secs[baseline]}")" \
      "$(ratio "${secs[korvalin1]}" "${secs[baseline1]}")" \
      "$(ratio "${secs[korvalin]}" "${secs[baseline]}")" "${mem[baseline]}")
  fi
  printf '%s\n' "$row"
done
printf '\nmedians of %d runs on %d cores; k = korvalin-search (default: every core), k/rg1 and\n' \
  "$runs" "$(nproc)"
printf 'k/rg are its ratios to ripgrep -j1 and to ripgrep default, k1/rg1 that of both on one\n'
printf 'thread, k1/k is its gain from its threads; fl/rg is the read floor against ripgrep\n'
printf 'default, the lowest k/rg reachable; b = the baseline korvalin-search, if given;\n'
printf 'peak RSS (MiB) of the default runs from /usr/bin/time\n'
lines_table
exit $status
