#!/usr/bin/env bash
# Fails when the options that "korvalin-search --help" prints and the ones
# the manual page and the shell completions know have drifted apart:
#  - the manual page's OPTIONS headings must be exactly the --help option
#    lines (names and argument), and every long option the page mentions
#    anywhere must exist;
#  - each option and exit status must say on the page what --help says of
#    it (the same words: the page only starts with a capital, ends with a
#    full stop and shows literals in bold where --help quotes them);
#  - the bash completion, run as bash would run it, must offer exactly the
#    options for "-", the masks after -m (also for a start typed quoted,
#    as bash itself inserts it: "\*.t", "'*.h"), nothing for the expression and
#    only folders for the FOLDER argument;
#  - the zsh and fish completions must name exactly the options.
# Usage: options-documented.sh KORVALIN_SEARCH MANUAL_PAGE COMPLETIONS_DIR
set -uo pipefail
program=${1:?korvalin-search binary}
page=${2:?manual page}
completions=$(realpath "${3:?completions folder}")
status=0
fail() {
  echo "options-documented: $*"
  status=1
}
# same WHAT EXPECTED ACTUAL: compares two sorted lists, printing the lines
# that only one of them holds.
same() {
  if [[ $2 != "$3" ]]; then
    fail "$1 differ (< --help only, > the other only):"
    diff <(echo "$2") <(echo "$3") | grep '^[<>]'
  fi
}

help=$("$program" --help) || { echo "options-documented: $program --help failed"; exit 2; }
# The option lines of --help: "  -m, --masks TEXT     meaning" gives
# "-m, --masks TEXT".
help_headings=$(awk '/^Options:/ { on = 1; next } on && !/^ / { on = 0 } on' <<<"$help" |
  sed -n 's/^ \{2,\}\(-[^ ].*\)$/\1/p' | sed 's/  .*//' | sort)
[[ -n $help_headings ]] || { echo "options-documented: no options in --help"; exit 2; }
# Each name alone: -m, --masks, ...
help_names=$(tr ',' '\n' <<<"$help_headings" | sed -E 's/^ *//; s/( |\[|=).*//' | sort -u)

# The manual page: the line after each .TP in the OPTIONS section, without
# its font changes.
unroff() { sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\(ha/^/g; s/\\(ti/~/g; s/\\&//g; s/\\e/\\/g'; }
page_headings=$(awk '/^\.SH/ { on = ($2 == "OPTIONS"); next } on && prev == ".TP" { print } { prev = $0 }' "$page" |
  unroff | sort)
same "the --help options and the manual page's OPTIONS headings" "$help_headings" "$page_headings"
mentioned=$(unroff <"$page" | grep -o -- '--[a-z][a-z0-9-]*' | sort -u)
for name in $mentioned; do
  grep -qx -- "$name" <<<"$help_names" || fail "the manual page mentions $name, which --help does not know"
done

# help_items SECTION: "heading<TAB>text" for each item of a --help section,
# its text lines joined, the quotes of its literals left out.
help_items() {
  awk -v section="$1:" '$0 == section { on = 1; next } on && !/^ / { on = 0 } on' <<<"$help" |
    awk '{ match($0, /^ */) }
         RLENGTH <= 6 {
           if (heading != "") print heading "\t" text
           sub(/^ +/, "")
           heading = $0; text = ""
           if (match($0, /  +/)) { heading = substr($0, 1, RSTART - 1); text = substr($0, RSTART + RLENGTH) }
           next
         }
         { sub(/^ +/, ""); text = text (text == "" ? "" : " ") $0 }
         END { if (heading != "") print heading "\t" text }' |
    tr -d '"' | sort
}
# page_items SECTION: the same of the page's section, from its .TP items,
# the capital and the full stop taken away.
page_items() {
  awk -v section="$1" '/^\.SH/ { on = (substr($0, 5) == section); next }
       on && /^\.TP/ { if (heading != "") print heading "\t" text; heading = ""; text = ""; take = 1; next }
       on && take { heading = $0; take = 0; next }
       on && !/^\./ { text = text (text == "" ? "" : " ") $0 }
       END { if (heading != "") print heading "\t" text }' "$page" |
    sed -e 's/^\.B //' | unroff |
    awk -F '\t' '{ print $1 "\t" tolower(substr($2, 1, 1)) substr($2, 2) }' | sed 's/\.$//' | sort
}
same "the --help options and the manual page's OPTIONS" "$(help_items Options)" "$(page_items OPTIONS)"
same "the --help exit statuses and the manual page's EXIT STATUS" "$(help_items 'Exit status')" \
  "$(page_items 'EXIT STATUS')"

# bash: complete WORDS... runs the completion function with the cursor on
# the last word and prints what it offers, one a line, sorted.
complete_bash() {
  (
    cd "$scratch" || exit 1
    # shellcheck source=/dev/null
    source "$completions/korvalin-search.bash" || exit 1
    COMP_WORDS=(korvalin-search "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    _korvalin_search
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
  )
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/docs/sub" "$scratch/drafts"
touch "$scratch/dnotes.txt"

same "the --help options and those the bash completion offers" "$help_names" "$(complete_bash -)"
offered=$(complete_bash -m '')
grep -qxF '*.htm; *.html; *.txt' <<<"$offered" || fail "bash offers no default masks after -m: $offered"
# Each row: the words before the cursor, then what the cursor word gives.
set -f  # the masks in the rows stay words
while IFS='|' read -r words expected; do
  # shellcheck disable=SC2086
  actual=$(complete_bash $words | paste -sd ' ')
  [[ $actual == "$expected" ]] || fail "bash completes 'korvalin-search $words' to '$actual', not '$expected'"
done <<'EOF'
d|
text d|docs drafts
-r text d|docs drafts
-m *.txt text d|docs drafts
-j 2 -m *.txt text d|docs drafts
-- -text d|docs drafts
text docs/s|docs/sub
text docs d|
-m \*|* *.c; *.h; *.cpp; *.hpp *.htm; *.html; *.txt *.html; *.htm *.md *.py *.txt *.xml
-m \*.t|*.txt
--masks '*.htm|*.htm; *.html; *.txt *.html; *.htm
-m "*.x|*.xml
-m \*.c\;|*.c; *.h; *.cpp; *.hpp
-m '*.md'|*.md
-m \*.doc|
EOF

# zsh: {-m+,--masks=}, '--no-open[...]' and '--lines=-[...]' name the options.
zsh_names=$(grep -oP "(?<=[{,')])--?[A-Za-z0-9][A-Za-z0-9-]*(?=[+=]?-?[[,}])" "$completions/_korvalin-search" |
  sort -u)
same "the --help options and those the zsh completion names" "$help_names" "$zsh_names"

# fish: "complete -c korvalin-search -s m -l masks ...".
fish_names=$(grep '^complete ' "$completions/korvalin-search.fish" |
  grep -oE -- ' -[sl] [A-Za-z0-9][A-Za-z0-9-]*' |
  sed -E 's/^ -s /-/; s/^ -l /--/' | sort -u)
same "the --help options and those the fish completion names" "$help_names" "$fish_names"

exit $status
