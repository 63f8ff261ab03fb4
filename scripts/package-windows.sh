#!/usr/bin/env bash
# Builds the Windows release with mingw-w64 (no tests) and packs the portable
# archive korvalin-windows-x86_64.zip: the static korvalin-search.exe, which
# needs no DLL beside it, and the README, both ready to unpack anywhere.
# Usage: scripts/package-windows.sh [DIR]   (DIR: build-windows-release)
# Prints the archive's path.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows-release}
scripts/build-windows.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVALIN_TESTS=OFF >&2

stage=$dir/package/korvalin
rm -rf "$dir/package"
mkdir -p "$stage"
cp "$dir/cli/korvalin-search.exe" "$stage/"
x86_64-w64-mingw32-strip "$stage/korvalin-search.exe"

# Only DLLs every Windows has may be imported; anything else would have to
# ship beside the program.
allowed='^(KERNEL32|ADVAPI32|SHELL32|ole32|msvcrt|USER32)\.dll$'
while read -r dll; do
  if ! [[ $dll =~ $allowed ]]; then
    echo "package-windows: korvalin-search.exe needs $dll" >&2
    exit 1
  fi
done < <(x86_64-w64-mingw32-objdump -p "$stage/korvalin-search.exe" | sed -n 's/.*DLL Name: //p')

# Text files with Windows line ends, so Notepad shows them whole.
sed 's/$/\r/' README.md > "$stage/README.txt"

archive=$PWD/$dir/korvalin-windows-x86_64.zip
rm -f "$archive"
(cd "$dir/package" && zip -q -r -X "$archive" korvalin)
echo "$archive"
