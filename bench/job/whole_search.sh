#!/usr/bin/env bash
# Whole searches on a corpus of real web pages: korvalin-search against
# ripgrep and ugrep, each on one thread and in its default run (every core),
# same masks (*.htm, *.html, *.txt), each tool listing the qualifying files.
# Checks first that every run lists the same files, then prints the median
# wall time of each query, the ratios to ripgrep's one-thread and default
# runs, korvalin's gain from its threads, and the peak resident memory.
# Queries of several strings are also set against their rarest string
# searched alone, by korvalin-search and by ripgrep's default run (ripgrep
# has no all-of). Matching lines (--list --lines=0 on the text files and on
# the HTML pages, the page with --lines) are set against rg -n over the
# same files.
#
# Usage: bench/job/whole_search.sh [BINARY [BASELINE]]
#   BINARY    korvalin-search to measure (default build/cli/korvalin-search)
#   BASELINE  an earlier korvalin-search, measured in the same run beside it
#             (columns b -j1 and b, and the ratios k1/b1 and k/b)
# Environment:
#   KORVALIN_BENCH_DIR  where the corpus is built (default build/bench-corpus)
#   RUNS                timed runs per tool and query (default 5)
#   COPIES              copies of the documentation in the corpus (default 8)
#   REGEX_ONLY          1: only the table of regular expressions (-E against
#                       ripgrep's default run of the same expression, a
#                       literal's regex against the literal, and a nested
#                       repetition on one long line at two lengths)
#   LINES_ONLY          1: only the tables of matching lines (--lines against
#                       the same search without it, side by side, and
#                       against rg -n)
#   LINES_WORD          the word of the matching lines against rg -n
#                       (default function)
#   READ_FLOOR          the read_floor program (default: bench/read_floor in
#                       BINARY's build tree); it reads every candidate file
#                       with nothing else, and fl/rg, its time against
#                       ripgrep's default run, is the lowest k/rg that any
#                       reader using read() can reach on this machine
# Needs the Debian packages python3.11-doc, postgresql-doc-15, ripgrep,
# ugrep and time (scripts/install-deps.sh --bench).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/job/common.sh

binary=$(realpath "${1:-build/cli/korvalin-search}")
floor_program=${READ_FLOOR:-$(dirname "$binary")/../bench/read_floor}
baseline=${2:+$(realpath "$2")}
corpus=$(realpath -m "${KORVALIN_BENCH_DIR:-build/bench-corpus}")
runs=${RUNS:-5}
copies=${COPIES:-8}

for tool in "$binary" ${baseline:+"$baseline"} rg ugrep /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "whole_search: $tool is missing" >&2; exit 2; }
done

# The corpus (bench/job/common.sh).
tree=$corpus/tree
build_corpus "$corpus" "$copies" || exit 2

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
# operator (or: -e for each string of the expression; and: one chained
# search a string, in the expression's order; file: the peers read the
# words from the alternatives file); "nobase": no baseline runs (too slow);
# the rarest string, searched alone beside the query
queries=(
  "rare word;frobnicate;;frobnicate;;"
  "common word;function;;function;;"
  "ignore case;-i TRANSACTION;-i;TRANSACTION;;"
  "whole word;-w int;-w;int;;"
  "any of two;tablespace|Mandelbrot;;tablespace;Mandelbrot;or"
  "all of two;tablespace&vacuum;;tablespace;vacuum;and"
  "common & rare;class&Knuth;;class;Knuth;and;;Knuth"
  "five common & rare;a&b&c&d&e&Knuth;;a;b;and;;Knuth"
  "rare | common;Knuth|e;;Knuth;e;or;;Knuth"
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
      local -a opts=($popts) words=()
      # The strings of an any-of or all-of expression.
      [[ $op == or ]] && IFS='|' read -ra words <<<"$kargs"
      [[ $op == and ]] && IFS='&' read -ra words <<<"$kargs"
      if [[ $op == file ]]; then
        cmd=("${base[@]}" "${opts[@]}" -f "$scratch/alternatives" "$tree")
      elif [[ $op == or ]]; then
        local word
        cmd=("${base[@]}" "${opts[@]}")
        for word in "${words[@]}"; do cmd+=(-e "$word"); done
        cmd+=("$tree")
      elif [[ $op == and ]]; then
        # Chained searches: the files holding the first string, of those
        # the ones holding the second, and so on.
        local chain word
        chain=$(printf '%q ' "${base[@]}" "${opts[@]}" -e "${words[0]}" "$tree")
        for word in "${words[@]:1}"; do
          if [[ $tool == rg ]]; then
            chain+="| xargs -r -d '\\n' $(printf '%q ' rg -uu -l -F "${threads[@]}" --no-unicode "${opts[@]}" -e "$word")"
          else
            chain+="| xargs -r -d '\\n' $(printf '%q ' ugrep -l -F "${threads[@]}" "${opts[@]}" -e "$word")"
          fi
        done
        cmd=(bash -c "$chain")
      else
        cmd=("${base[@]}" "${opts[@]}" -e "$w1" "$tree")
      fi
      ;;
  esac
  printf '%s\n' "${cmd[@]}"
}

printf 'processor: %s; %d cores\n' \
  "$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -n 1)" "$(nproc)"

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

# Queries of several strings against their rarest string searched alone,
# by korvalin-search on one thread and by default and by ripgrep's default
# run; the rarest string's runs are checked to list the same files.
rare_table() {
  ((${#rare_rows[@]} > 0)) || return 0
  printf '\n%-18s %6s | %8s %8s | %-8s %8s %8s %8s | %6s %6s | %7s %7s\n' query files 'k -j1' k \
    rarest 'r -j1' r 'rg r' 'k1/r1' 'k/r' 'k1/rg r' 'k/rg r'
  local row name files k1 k rare
  declare -A alone1=() alone=() alone_rg=()
  for row in "${rare_rows[@]}"; do
    IFS=';' read -r name files k1 k rare <<<"$row"
    if [[ -z ${alone[$rare]:-} ]]; then
      "${ks_base[@]}" -- "$rare" "$tree" 2>/dev/null | sort >"$scratch/list.rare.k" || true
      "${rg_base[@]}" -e "$rare" "$tree" 2>/dev/null | sort >"$scratch/list.rare.rg" || true
      if ! cmp -s "$scratch/list.rare.k" "$scratch/list.rare.rg"; then
        echo "whole_search: $rare alone: rg lists other files than korvalin-search" >&2
        status=1
      fi
      time_runs "${ks_base[@]}" -j 1 -- "$rare" "$tree"
      alone1[$rare]=$elapsed
      time_runs "${ks_base[@]}" -- "$rare" "$tree"
      alone[$rare]=$elapsed
      time_runs "${rg_base[@]}" -e "$rare" "$tree"
      alone_rg[$rare]=$elapsed
    fi
    printf '%-18s %6d | %7.3fs %7.3fs | %-8s %7.3fs %7.3fs %7.3fs | %6s %6s | %7s %7s\n' \
      "$name" "$files" "$k1" "$k" "$rare" "${alone1[$rare]}" "${alone[$rare]}" "${alone_rg[$rare]}" \
      "$(ratio "$k1" "${alone1[$rare]}")" "$(ratio "$k" "${alone[$rare]}")" \
      "$(ratio "$k1" "${alone_rg[$rare]}")" "$(ratio "$k" "${alone_rg[$rare]}")"
  done
  printf '\nr -j1 and r: korvalin-search with the rarest string alone, rg r: ripgrep default\n'
  printf 'with it; k1/r1 and k/r are the query against the rarest string alone on one thread\n'
  printf 'and by default, k1/rg r and k/rg r against ripgrep default with it\n'
}

# Matching lines against rg -n over the same files (korvalin's masks as
# rg's globs): --list --lines=0 on the text files and on the HTML pages,
# where korvalin shows the lines of their visible text and rg every line,
# and the page with --lines (10 a file) on all three kinds. The line
# lists are checked: the same lines of the text files, and of the HTML
# pages no line that rg does not give.
rg_lines_table() {
  local word=${LINES_WORD:-function} row name masks kind mask tool
  printf '\n%-18s %6s %8s %8s | %8s %8s %8s %8s | %6s %6s | %6s %6s\n' "lines: $word" files \
    'k lines' 'rg lines' 'k -j1' k 'rg -j1' rg 'k1/rg1' 'k/rg' 'k MiB' 'rg MiB'
  for row in "text files|*.txt|list" "HTML pages|*.htm; *.html|list" \
    "page --lines|*.htm; *.html; *.txt|page"; do
    IFS='|' read -r name masks kind <<<"$row"
    local -a globs=() kcmd rcmd=(rg -uu -n -F --no-unicode)
    IFS=';' read -ra mask_list <<<"$masks"
    for mask in "${mask_list[@]}"; do globs+=(--iglob "${mask// /}"); done
    if [[ $kind == list ]]; then
      kcmd=("$binary" --list -q -r -m "$masks" --lines=0)
    else
      kcmd=("$binary" --no-open -q -r -m "$masks" --lines)
    fi
    declare -A secs=() mem=()
    "${rcmd[@]}" "${globs[@]}" -e "$word" "$tree" >"$scratch/lines.rg" 2>/dev/null || true
    local rg_lines files k_lines=- beyond=0
    rg_lines=$(wc -l <"$scratch/lines.rg")
    files=$(cut -d: -f1 "$scratch/lines.rg" | sort -u | wc -l)
    if [[ $kind == list ]]; then
      "${kcmd[@]}" -- "$word" "$tree" >"$scratch/lines.k" 2>/dev/null || true
      k_lines=$(wc -l <"$scratch/lines.k")
      # path:line of each line given
      sed -E 's/^([^:]*:[0-9]+):.*/\1/' "$scratch/lines.k" | sort >"$scratch/at.k"
      sed -E 's/^([^:]*:[0-9]+):.*/\1/' "$scratch/lines.rg" | sort >"$scratch/at.rg"
      if [[ $name == "text files" ]] && ! cmp -s "$scratch/at.k" "$scratch/at.rg"; then
        echo "whole_search: lines of $word in $name: rg gives other lines than korvalin-search" >&2
        status=1
      fi
      # A page's visible text may hold the word where its markup does not
      # (a tag or a character reference inside it).
      beyond=$(comm -23 "$scratch/at.k" "$scratch/at.rg" | wc -l)
    fi
    for tool in k1 k rg1 rg; do
      case $tool in
        k1) time_runs "${kcmd[@]}" -j 1 -- "$word" "$tree" ;;
        k) time_runs "${kcmd[@]}" -- "$word" "$tree" ;;
        rg1) time_runs "${rcmd[@]}" -j1 "${globs[@]}" -e "$word" "$tree" ;;
        rg) time_runs "${rcmd[@]}" "${globs[@]}" -e "$word" "$tree" ;;
      esac
      secs[$tool]=$elapsed
      mem[$tool]=$peak_mib
    done
    printf '%-18s %6d %8s %8d | %7.3fs %7.3fs %7.3fs %7.3fs | %6s %6s | %6s %6s\n' "$name" "$files" \
      "$k_lines" "$rg_lines" "${secs[k1]}" "${secs[k]}" "${secs[rg1]}" "${secs[rg]}" \
      "$(ratio "${secs[k1]}" "${secs[rg1]}")" "$(ratio "${secs[k]}" "${secs[rg]}")" \
      "${mem[k]}" "${mem[rg]}"
    ((beyond == 0)) || printf '  (%d of the lines korvalin-search gives hold the word only in the visible text)\n' "$beyond"
  done
  printf '\nmedians of %d runs; files: those rg -n gives lines of; k lines: those\n' "$runs"
  printf 'korvalin-search --list --lines=0 gives (HTML: of the visible text only); page --lines\n'
  printf 'writes the result page with 10 lines a file (--no-open); peak RSS of the default runs\n'
}

# Regular expressions (-E): each against ripgrep's default run (regex,
# Unicode, every core) with the same expression, a regex whose literal is
# rare against that literal as a fixed string, and a nested repetition on
# one line of "a" of 32 and of 64 MiB (linear time: twice the line, about
# twice the time).
regex_table() {
  printf '\n%-22s %6s | %8s %8s %8s | %6s %6s | %6s %6s\n' 'regular expression' files 'k -j1' k rg \
    'k/rg' 'k/lit' 'k MiB' 'rg MiB'
  local query name kargs popts expression literal files k1 k rg lit kmem rgmem
  local -a rg_cmd k_cmd
  for query in "alternatives;;Knuth|Dijkstra;" "word and call;;\\bfunc\\w+\\(;" \
    "ignore case;-i;post(gres)?ql;" "rare literal;;Knuth[a-z]*;Knuth"; do
    IFS=';' read -r name popts expression literal <<<"$query"
    # shellcheck disable=SC2206
    k_cmd=("${ks_base[@]}" -E $popts -- "$expression" "$tree")
    # shellcheck disable=SC2206
    rg_cmd=(rg -uu -l --iglob '*.htm' --iglob '*.html' --iglob '*.txt' $popts -e "$expression" "$tree")
    "${k_cmd[@]}" 2>/dev/null | sort >"$scratch/regex.k" || true
    "${rg_cmd[@]}" 2>/dev/null | sort >"$scratch/regex.rg" || true
    if ! cmp -s "$scratch/regex.k" "$scratch/regex.rg"; then
      echo "whole_search: -E $expression: rg lists other files than korvalin-search:" >&2
      diff "$scratch/regex.k" "$scratch/regex.rg" | head -n 10 >&2
      status=1
    fi
    files=$(wc -l <"$scratch/regex.k")
    # shellcheck disable=SC2086
    time_runs "${ks_base[@]}" -j 1 -E $popts -- "$expression" "$tree"
    k1=$elapsed
    time_runs "${k_cmd[@]}"
    k=$elapsed kmem=$peak_mib
    time_runs "${rg_cmd[@]}"
    rg=$elapsed rgmem=$peak_mib
    lit=-
    if [[ -n $literal ]]; then
      time_runs "${ks_base[@]}" -- "$literal" "$tree"
      lit=$(ratio "$k" "$elapsed")
    fi
    printf '%-22s %6d | %7.3fs %7.3fs %7.3fs | %6s %6s | %6s %6s\n' "-E $popts $expression" "$files" \
      "$k1" "$k" "$rg" "$(ratio "$k" "$rg")" "$lit" "$kmem" "$rgmem"
  done
  # One long line of "a": (a*)*b takes a backtracking engine exponential time.
  local mib
  for mib in 32 64; do
    mkdir -p "$scratch/long$mib"
    head -c $((mib << 20)) /dev/zero | tr '\0' a >"$scratch/long$mib/a.txt"
    time_runs "$binary" --list --no-open -q -E '(a*)*b' "$scratch/long$mib"
    k=$elapsed kmem=$peak_mib
    time_runs rg -uu -l -e '(a*)*b' "$scratch/long$mib"
    printf '%-22s %6s | %8s %7.3fs %7.3fs | %6s %6s | %6s %6.1f\n' "-E (a*)*b, $mib MiB line" 0 - \
      "$k" "$elapsed" "$(ratio "$k" "$elapsed")" - "$kmem" "$peak_mib"
    rm -rf "$scratch/long$mib"
  done
  printf '\nmedians of %d runs; rg: ripgrep default (regex, Unicode, every core) with the same\n' "$runs"
  printf 'expression; k/lit: the regex against its literal searched as a fixed string (default runs)\n'
}

if [[ ${REGEX_ONLY:-0} == 1 ]]; then
  status=0
  regex_table
  exit $status
fi

if [[ ${LINES_ONLY:-0} == 1 ]]; then
  status=0
  lines_table
  rg_lines_table
  exit $status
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

header=$(printf '%-18s %6s | %8s %8s %8s %8s %8s %8s | %6s %6s %6s %6s %6s | %6s %6s %6s' query \
  files 'k -j1' 'k' 'rg -j1' 'rg' 'ug -J1' 'ug' 'k1/rg1' 'k/rg1' 'k/rg' 'fl/rg' 'k1/k' 'k MiB' \
  'rg MiB' 'ug MiB')
if [[ -n $baseline ]]; then
  header+=$(printf ' | %8s %8s %6s %6s %6s' 'b -j1' 'b' 'k1/b1' 'k/b' 'b MiB')
fi
printf '\n%s\n' "$header"
status=0
rare_rows=()  # name; files; k -j1; k; the rarest string
for query in "${queries[@]}"; do
  IFS=';' read -r name kargs popts w1 w2 op nobase rare <<<"$query"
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
  row=$(printf '%-18s %6d | %7.3fs %7.3fs %7.3fs %7.3fs %7.3fs %7.3fs | %6s %6s %6s %6s %6s | %6s %6s %6s' \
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
  if [[ -n $rare ]]; then
    rare_rows+=("$name;$files;${secs[korvalin1]};${secs[korvalin]};$rare")
  fi
done
printf '\nmedians of %d runs on %d cores; k = korvalin-search (default: every core), k/rg1 and\n' \
  "$runs" "$(nproc)"
printf 'k/rg are its ratios to ripgrep -j1 and to ripgrep default, k1/rg1 that of both on one\n'
printf 'thread, k1/k is its gain from its threads; fl/rg is the read floor against ripgrep\n'
printf 'default, the lowest k/rg reachable; b = the baseline korvalin-search, if given;\n'
printf 'peak RSS (MiB) of the default runs from /usr/bin/time\n'
rare_table
lines_table
rg_lines_table
regex_table
exit $status
