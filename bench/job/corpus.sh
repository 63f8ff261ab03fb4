# The bench corpus, sourced by the bench scripts: the HTML documentation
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
