#!/usr/bin/env bash
# Builds the Windows release with mingw-w64 (no tests) and packs the portable
# archive korvalin-windows-x86_64.zip: the static korvalin.exe (the window)
# and korvalin-search.exe, which need no DLL beside them, and the README for
# Windows users, ready to unpack anywhere; then the installer korvalin-setup.exe (NSIS).
# Usage: scripts/package-windows.sh [--built] [DIR]   (DIR: build-windows-release)
#   --built  packs what DIR holds already (a release build) without building
# Prints the archive's path, then the installer's.
set -euo pipefail
cd "$(dirname "$0")/.."
built=false
if [[ "${1:-}" == --built ]]; then
  built=true
  shift
fi
dir=${1:-build-windows-release}
if ! $built; then
  scripts/build-windows.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVALIN_TESTS=OFF >&2
fi

stage=$dir/package/korvalin
rm -rf "$dir/package"
mkdir -p "$stage"
programs=(korvalin.exe korvalin-search.exe)
cp "$dir/app/win32/korvalin.exe" "$dir/cli/korvalin-search.exe" "$stage/"
for program in "${programs[@]}"; do
  x86_64-w64-mingw32-strip "$stage/$program"
done

# Only DLLs every Windows has may be imported; anything else would have to
# ship beside the program.
allowed='^(KERNEL32|ADVAPI32|SHELL32|ole32|msvcrt|USER32|GDI32|COMCTL32)\.dll$'
for program in "${programs[@]}"; do
  while read -r dll; do
    if ! [[ $dll =~ $allowed ]]; then
      echo "package-windows: $program needs $dll" >&2
      exit 1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$stage/$program" | sed -n 's/.*DLL Name: //p')
done

# The Windows users' README (not the build instructions), with Windows line
# ends, so Notepad shows it whole.
sed 's/$/\r/' app/win32/readme-windows.txt > "$stage/README.txt"

archive=$PWD/$dir/korvalin-windows-x86_64.zip
rm -f "$archive"
(cd "$dir/package" && zip -q -r -X "$archive" korvalin)
echo "$archive"

# The installer's PATH editor goes inside the installer, not into the archive.
path_setup=$dir/package/korvalin-path-setup.exe
cp "$dir/app/win32/korvalin-path-setup.exe" "$path_setup"
x86_64-w64-mingw32-strip "$path_setup"
installer=$PWD/$dir/korvalin-setup.exe
makensis -V2 -NOCD "-DSTAGE=$PWD/$stage" "-DPATH_SETUP=$PWD/$path_setup" "-DOUTFILE=$installer" \
  app/win32/installer.nsi >&2
echo "$installer"
