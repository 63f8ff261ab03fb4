#!/usr/bin/env bash
# Renders a --lines result page in headless Chromium and checks what the
# browser made of it: the marks, the numbered lines and the fragment links
# are in the rendered document, no markup from the files leaked into it, and
# the screenshot is a real picture. Then it opens a page at its later
# lines' links, one word on many lines far apart, and checks that each
# opens scrolled to its own line. Given a third argument, the screenshot
# is copied there (the README's picture).
# Usage: tests/cli/lines-page-render.sh KORVALIN_SEARCH SCRATCH [PNG]
set -euo pipefail
binary=$1
scratch=$2
png_out=${3:-}
command -v chromium >/dev/null || { echo "lines-page-render: chromium is missing" >&2; exit 2; }

rm -rf "$scratch"
mkdir -p "$scratch/docs/manual" "$scratch/pages" "$scratch/config" "$scratch/profile"
export HOME=$scratch XDG_CONFIG_HOME=$scratch/config TEMPDIR=$scratch/pages
docs=$scratch/docs
printf 'Release notes\n\nThe parser now reports each error with its line.\r\nA parser error no longer stops the run.\n<script>alert(1)</script> parser in text\n' >"$docs/notes.txt"
cat >"$docs/manual/index.html" <<'HTML'
<html><head><title>Manual</title>
<script>var parser = "not shown";</script></head>
<body><h1>Using the &lt;parser&gt;</h1>
<p>The <b>parser</b> reads each file once &amp; keeps only what it needs.</p>
<p>See <a href="parser.html">the parser reference</a> for details.</p>
</body></html>
HTML
{ echo 'Build log'; printf '%*s parser %*s\n' 400 '' 400 '' | tr ' ' 'x'; } >"$docs/long.txt"

page=$("$binary" --no-open -q -r -i --lines -t parser "$docs")
[[ -f $page ]] || { echo "lines-page-render: no page written" >&2; exit 1; }

flags=(--headless --no-sandbox --disable-gpu --disable-quic --no-first-run
  --disable-background-networking --disable-component-update --disable-sync
  "--user-data-dir=$scratch/profile")
dom=$(timeout 120 chromium "${flags[@]}" --dump-dom "file://$page" 2>/dev/null)
timeout 120 chromium "${flags[@]}" --hide-scrollbars --window-size=1000,760 \
  --screenshot="$scratch/page.png" "file://$page" >/dev/null 2>&1

fail=0
expect() {  # what, pattern
  grep -qF -- "$2" <<<"$dom" || { echo "lines-page-render: missing $1: $2" >&2; fail=1; }
}
expect "the heading" '<h1>3 documents found</h1>'
expect "a marked hit" '<mark>parser</mark>'
expect "a fragment link" '#:~:text=%3C-,parser,-%3E">3</a>'
expect "the hits inside markup counted" '3 matching lines; 2 more hits inside markup'
expect "an escaped line of a text file" '&lt;script&gt;alert(1)&lt;/script&gt; <mark>parser</mark>'
expect "a cut line" '…'
if grep -q '<script>alert' <<<"$dom"; then
  echo "lines-page-render: markup from a file reached the page" >&2
  fail=1
fi
size=$(stat -c %s "$scratch/page.png" 2>/dev/null || echo 0)
if [[ $(head -c 8 "$scratch/page.png" | od -An -tx1 | tr -d ' \n') != 89504e470d0a1a0a || $size -lt 10000 ]]; then
  echo "lines-page-render: no usable screenshot ($size bytes)" >&2
  fail=1
fi
# One word on many lines, far apart, each line a paragraph named after its
# line number; the page reports which of them are in view once it is shown.
far=$scratch/far
mkdir -p "$far"
cat >"$far/far.html" <<'HTML'
<html><head><title>Far</title><script>
addEventListener('load', () => setTimeout(() => {
  const inView = [...document.querySelectorAll('p[id]')].filter((p) => {
    const box = p.getBoundingClientRect();
    return box.bottom > 0 && box.top < innerHeight;
  });
  document.body.dataset.inView = inView.map((p) => p.id).join(' ');
}, 500));
</script></head><body>
<p id="line10">the kiwi one</p><div style="height:2500px"></div>
<p id="line11">the kiwi two</p><div style="height:2500px"></div>
<p id="line12">a kiwi one</p><div style="height:2500px"></div>
<p id="line13">The KIWI two more</p><div style="height:2500px"></div>
<p id="line14">then <b>kiwi</b>-like</p><div style="height:2500px"></div>
</body></html>
HTML
far_page=$("$binary" --no-open -q -i --lines=0 kiwi "$far")
for line in 11 12 13 14; do  # the first is line 10
  link=$(grep -o "href=\"[^\"]*far.html#:~:text=[^\"]*\">$line</a>" "$far_page" |
    sed 's/^href="//; s/">.*//' || true)
  if [[ -z $link ]]; then
    echo "lines-page-render: no link for line $line of far.html" >&2
    fail=1
    continue
  fi
  landed=$(timeout 120 chromium "${flags[@]}" --virtual-time-budget=3000 --dump-dom "$link" 2>/dev/null |
    grep -o 'data-in-view="[^"]*"' || true)
  if [[ $landed != "data-in-view=\"line$line\"" ]]; then
    echo "lines-page-render: the link of line $line ($link) opened at ${landed:-nothing}" >&2
    fail=1
  fi
done

if [[ -n $png_out && $fail == 0 ]]; then
  cp "$scratch/page.png" "$png_out"
fi
exit $fail
