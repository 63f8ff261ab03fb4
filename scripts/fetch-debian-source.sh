#!/usr/bin/env bash
# Fetches a Debian source package from the archive apt uses, checks it and
# unpacks it with Debian's patches applied. The .dsc must have the pinned
# SHA-256; every file it lists must have the SHA-256 the .dsc gives, before
# anything is unpacked. Downloads land in CACHE and are fetched once.
# Usage: scripts/fetch-debian-source.sh POOL_PATH DSC SHA256 CACHE
#   POOL_PATH  the package's folder in the archive, e.g. pool/main/r/re2
#   DSC        the .dsc's file name, e.g. re2_20220601+dfsg-1.dsc
#   SHA256     the .dsc's pinned SHA-256
#   CACHE      folder for the downloads; the tree goes to CACHE/<DSC without .dsc>
# Prints the unpacked tree's path on success; exits non-zero (and removes
# what failed its check) otherwise.
set -euo pipefail
pool=$1 dsc=$2 pin=$3 cache=$4
mkdir -p "$cache"

# The Debian archive apt is set up with (its first "debian" URI), so the
# sources come from where the binary packages come from.
archive_uri() {
  local uri=""
  if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    uri=$(sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources |
      tr ' ' '\n' | grep -E '/debian/?$' | head -n1 || true)
  fi
  if [[ -z $uri && -f /etc/apt/sources.list ]]; then
    uri=$(awk '$1 == "deb" || $1 == "deb-src" { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; exit } }' \
      /etc/apt/sources.list | grep -E '/debian/?$' | head -n1 || true)
  fi
  [[ -n $uri ]] || { echo "fetch-debian-source: apt names no Debian archive" >&2; return 1; }
  echo "$uri"
}

fetch() {  # file name, expected SHA-256
  local file=$1 sum=$2 path="$cache/$1"
  if [[ -f $path ]] && echo "$sum  $path" | sha256sum --check --status; then
    return 0
  fi
  local uri
  uri=$(archive_uri) || exit 1
  curl -fsSL --retry 3 -o "$path.part" "${uri%/}/$pool/$file"
  if ! echo "$sum  $path.part" | sha256sum --check --status; then
    rm -f "$path.part"
    echo "fetch-debian-source: $file does not have the expected SHA-256" >&2
    exit 1
  fi
  mv "$path.part" "$path"
}

fetch "$dsc" "$pin"
# The files the .dsc lists under Checksums-Sha256: " <sum> <size> <name>".
mapfile -t listed < <(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF == 3 { print $1 " " $3 }' "$cache/$dsc")
[[ ${#listed[@]} -gt 0 ]] || { echo "fetch-debian-source: $dsc lists no files" >&2; exit 1; }
for entry in "${listed[@]}"; do
  fetch "${entry#* }" "${entry%% *}"
done

tree="$cache/${dsc%.dsc}"
if [[ ! -f $tree/.unpacked ]]; then
  rm -rf "$tree"
  # Every file was checked against the pinned .dsc above.
  (cd "$cache" && dpkg-source --no-check -x "$dsc" "$tree" >/dev/null)
  touch "$tree/.unpacked"
fi
echo "$tree"
