#!/usr/bin/env bash
# Compares the engine's scan throughput with ripgrep and ugrep (one thread,
# fixed strings, counting lines) on the same generated text, for the same
# pattern kinds as bench_engine. Prints each throughput and our ratio to
# each peer from one run: ours with the best search level of this processor
# and with the byte loops alone ("loops"); every figure is the best of
# several timed runs.
#
#   bench/engine/compare-peers.sh [BUILD_DIR]     (default: build)
#
# BUILD_DIR must hold bench/bench_engine (configure with -DKORVALIN_BENCH=ON).
# The text goes into a private folder under $TMPDIR (or /tmp), removed at
# the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
bench=$build/bench/bench_engine
[[ -x $bench ]] || { echo "no $bench: build with -DKORVALIN_BENCH=ON" >&2; exit 2; }
for tool in rg ugrep python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

folder=$(mktemp -d "${TMPDIR:-/tmp}/korvalin-peers-XXXXXX")
trap 'rm -rf "$folder"' EXIT
text=$folder/text.txt
"$bench" --korvalin_generate="$text"
size=$(stat -c %s "$text")
cat "$text" >/dev/null  # into the page cache for everyone

"$bench" --korvalin_file="$text" --benchmark_filter='^scan/' --benchmark_repetitions=5 \
  --benchmark_min_time=0.2 --benchmark_format=json >"$folder/ours.json"

# Best wall time of three runs of a peer; prints "seconds count".
peer() {
  local best="" count
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    count=$("$@" "$text" || true)
    end=$(date +%s.%N)
    best=$(python3 -c "import sys; t=$end-$start; b='$best'; print(t if not b or t<float(b) else b)")
  done
  echo "$best $count"
}

printf '%-12s %10s %10s %6s %9s %8s %9s %8s\n' case "ours MB/s" "loops MB/s" lines "rg MB/s" "ours/rg" "ug MB/s" "ours/ug"
run() {  # name, benchmark, peer options...
  local name=$1 benchmark=$2; shift 2
  read -r rgTime rgCount < <(peer rg -c -F -j1 --no-mmap "$@")
  read -r ugTime ugCount < <(peer ugrep -c -F -J1 "$@")
  python3 - "$folder/ours.json" "$benchmark" "$size" "$rgTime" "$rgCount" "$ugTime" "$ugCount" "$name" <<'PY'
import json, sys
path, bench, size, rg_t, rg_c, ug_t, ug_c, name = sys.argv[1:]
size = float(size)
rows = [b for b in json.load(open(path))["benchmarks"] if b.get("run_type") == "iteration"]
def best(level):
    mine = [b for b in rows if b["run_name"].startswith(f"scan/{bench}/{level}")]
    if not mine:
        return None, None
    fastest = min(mine, key=lambda b: b["real_time"])  # milliseconds
    return size / (fastest["real_time"] / 1e3) / 1e6, int(fastest["lines"])
levels = sorted({b["run_name"].split("/")[2] for b in rows})
top = next((l for l in ("avx2", "sse2", "portable") if l in levels), "reference")
ours, lines = best(top)
loops, _ = best("reference")
rg = size / float(rg_t) / 1e6
ug = size / float(ug_t) / 1e6
note = "" if str(lines) == rg_c == ug_c else f"  (counts differ: rg {rg_c}, ugrep {ug_c})"
print(f"{name:<12} {ours:10.0f} {loops:10.0f} {lines:6d} {rg:9.0f} {ours/rg:8.2f} {ug:9.0f} {ours/ug:8.2f}{note}")
PY
}
run "5 bytes"      Keyword5     -e raven
run "16 bytes"     Keyword16    -e "quoth the ravens"
run "ignore case"  IgnoreCase   -i -e raven
run "word"         Word         -w -e raven
run "4 keywords"   FourKeywords -e raven -e nevermore -e chamber -e lenore
level=$(python3 -c 'import json, sys
names = {b["run_name"].split("/")[2] for b in json.load(open(sys.argv[1]))["benchmarks"]}
print(next((l for l in ("avx2", "sse2", "portable") if l in names), "reference"))' "$folder/ours.json")
echo "text: $size bytes; ours: best of 5 runs through the text-mode reader (level $level; loops: byte loops alone); peers: best of 3 wall times"
