#!/usr/bin/env bash
# korvalin-search.exe under Wine over a real folder: the page lands in the
# prefix's %TEMP% with drive-letter links, BaseChar advances in the registry
# (read back with `reg query`), names and patterns outside the ANSI code page
# pass through whole, an opened page reaches the host's browser, and the
# exit statuses are those of the POSIX program; the index options, which
# this build lacks, say so.
# Usage: windows-end-to-end.sh KORVALIN_SEARCH_EXE WORK_FOLDER
# WINEPREFIX must name a private prefix (scripts/wine-run.sh checks it).
set -uo pipefail
exe=$1
work=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
run() { "$here/scripts/wine-run.sh" "$@" 2>/dev/null | tr -d '\r'; }
failures=0
check() {  # description, then the test command
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

rm -rf "$work"
mkdir -p "$work/tree/sub" || exit 2
printf 'one needle here\r\n' > "$work/tree/hit.txt"
printf 'nothing\r\n' > "$work/tree/miss.txt"
printf 'deep needle\r\n' > "$work/tree/sub/deep.htm"
printf 'stra\xc3\x9fe\r\n' > "$work/tree/sub/$(printf '\xe6\x97\xa5\xe6\x9c\xac').txt"
tree="Z:${work//\//\\}\\tree"

digit() {
  run reg query 'HKCU\Software\Mivu\Korvalin\Settings' /v BaseChar |
    sed -n 's/.*BaseChar[[:space:]]*REG_SZ[[:space:]]*\([0-9]\).*/\1/p'
}
before=$(digit)
[[ -n "$before" ]] || before=0

out=$(run "$exe" --no-open -q -r needle "$tree"); status=$?
check "a hit gives status 0" test "$status" -eq 0
temp=$(run cmd /c echo %TEMP%)
expected_page="$temp\\\$RES\$$(( (before + 1) % 10 )).html"
check "the page is \$RES\$<next digit>.html in %TEMP% ($out)" test "$out" = "$expected_page"
page_unix=$(run winepath.exe -u "$out")
page=$(cat "$page_unix" 2>/dev/null)
check "the page links the hits by drive letter" \
  grep -qF "HREF=\"file:///Z|${work}/tree/hit.txt\"" <<<"$page"
check "the page links a file in a sub-folder" \
  grep -qF "HREF=\"file:///Z|${work}/tree/sub/deep.htm\"" <<<"$page"
check "the link text is the Windows path" grep -qF ">${tree}\\hit.txt</A>" <<<"$page"
check "BaseChar advanced in the registry" test "$(digit)" = "$(( (before + 1) % 10 ))"

out=$(run "$exe" --list -i 'STRASSE|stra'"$(printf '\xc3\x9f')"'e' "$tree\\sub"); status=$?
check "a pattern outside the ANSI code page finds its file (status $status)" test "$status" -eq 0
check "the listed name arrives in UTF-8" \
  test "$out" = "$tree\\sub\\$(printf '\xe6\x97\xa5\xe6\x9c\xac').txt"
check "--list leaves BaseChar alone" test "$(digit)" = "$(( (before + 1) % 10 ))"

# Twenty runs at once from BaseChar=0: each uses the digit it took under
# the registry's mutex, so the ten page names go to two runs each, and
# none fails.
run reg add 'HKCU\Software\Mivu\Korvalin\Settings' /v BaseChar /t REG_SZ /d 0 /f >/dev/null
pids=()
for i in $(seq 1 20); do
  "$here/scripts/wine-run.sh" "$exe" --no-open -q needle "$tree" \
    >"$work/concurrent-$i.out" 2>"$work/concurrent-$i.err" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
check "20 runs at once all write their page ($failed failed)" test "$failed" -eq 0
taken=$(cat "$work"/concurrent-*.out | tr -d '\r' | sed -n 's/.*\$RES\$\([0-9]\)\.html$/\1/p' | sort)
check "20 runs at once take every digit twice ($(tr '\n' ' ' <<<"$taken"))" \
  test "$(uniq -c <<<"$taken" | awk '{print $1}' | sort -u)$(uniq <<<"$taken" | wc -l)" = "210"
check "after 20 runs BaseChar is back at 0" test "$(digit)" = 0

# Opened for real, the page goes through the prefix's association (made by
# wine-run.sh) to the host's opener: here a stand-in that notes its URL.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' "$work/opened" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
out=$(PATH="$work/bin:$PATH" "$here/scripts/wine-run.sh" "$exe" -q needle "$tree" 2>"$work/open.err" |
  tr -d '\r'); status=$?
check "an opened page gives status 0" test "$status" -eq 0
check "an opened page is said nothing of ($(tr -d '\r' <"$work/open.err"))" test ! -s "$work/open.err"
for _ in $(seq 1 100); do [[ -s $work/opened ]] && break; sleep 0.1; done
check "the page reaches the host's browser as a file URL ($(cat "$work/opened" 2>/dev/null))" \
  test "$(cat "$work/opened" 2>/dev/null)" = "file://$(run winepath.exe -u "$out")"

run "$exe" --no-open -q absent "$tree" >/dev/null; status=$?
check "no hit gives status 1" test "$status" -eq 1
err=$("$here/scripts/wine-run.sh" "$exe" 'a&b|c' "$tree" 2>&1 >/dev/null | tr -d '\r'); status=$?
check "mixed operators give status 2" test "$status" -eq 2
check "mixed operators are refused with the form's text" \
  grep -qF "'&' and '|' cannot be used concurrently !" <<<"$err"
run "$exe" needle "$tree\\missing" >/dev/null; status=$?
check "a missing folder gives status 2" test "$status" -eq 2
# This build has no index: its three options say so and fail.
for option in --index --index-info --drop-index; do
  if [[ $option == --index ]]; then args=(--index needle "$tree"); else args=("$option" "$tree"); fi
  err=$("$here/scripts/wine-run.sh" "$exe" "${args[@]}" 2>&1 >/dev/null | tr -d '\r'); status=$?
  check "$option gives status 2 in a build without the index" test "$status" -eq 2
  check "$option says the index is not available" \
    grep -qF "korvalin-search: the index is not available in this build" <<<"$err"
done
help=$(run "$exe" --help); status=$?
check "--help gives status 0" test "$status" -eq 0
check "--help names the registry key" grep -qF 'HKEY_CURRENT_USER\Software\Mivu\Korvalin' <<<"$help"
check "--help names the Windows temporary folders" grep -qF '%TEMP%' <<<"$help"

rm -rf "$work"
exit $(( failures > 0 ))
