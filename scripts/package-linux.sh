#!/usr/bin/env bash
# Builds the Linux release with Debian's hardening flags (no tests) and
# makes the package korvalin_<version>_<arch>.deb: both programs, the
# desktop entry and icons, the AppStream description, the manual pages, the
# bash, zsh and fish completions and the copyright file, with dependencies
# computed from the programs by dpkg-shlibdeps. Then checks it: lintian
# (no error, no warning), desktop-file-validate and
# appstreamcli validate, and the completions parse in their shells.
# Usage: scripts/package-linux.sh [--built] [DIR]   (DIR: build-package)
#   --built  packs what DIR holds already (a release build) without building
# Prints the package's path. The maintainer named in the package is
# $KORVALIN_MAINTAINER ("Name <address>").
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022
built=false
if [[ "${1:-}" == --built ]]; then
  built=true
  shift
fi
dir=${1:-build-package}
scripts/install-deps.sh --package >&2
maintainer=${KORVALIN_MAINTAINER:-Mivu <korvalin@mivu.invalid>}

if ! $built; then
  # Debian's flags for a package: fortified calls, stack protection,
  # read-only relocations bound at start, position-independent code.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  # The project sets its own optimisation level; -g would only feed the strip.
  compile_flags=$(for flag in $(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS); do
    case $flag in -O* | -g) ;; *) printf '%s ' "$flag" ;; esac
  done)
  scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVALIN_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=$compile_flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >&2
fi

work=$dir/deb
stage=$work/root
rm -rf "$work"
mkdir -p "$stage"
DESTDIR=$PWD/$stage cmake --install "$dir" --prefix /usr --strip >/dev/null
for program in korvalin korvalin-search; do
  if [[ ! -x $stage/usr/bin/$program ]]; then
    echo "package-linux: $dir does not install $program (a release tree with the window is needed)" >&2
    exit 1
  fi
  # What Debian's own packages drop as well: the compilers' notes.
  strip --remove-section=.comment --remove-section=.note "$stage/usr/bin/$program"
done

# The version and date of the release, as the AppStream description tells them.
metainfo=$(echo "$stage"/usr/share/metainfo/*.metainfo.xml)
release=$(sed -n 's/.*<release version="\([^"]*\)" date="\([^"]*\)".*/\1 \2/p' "$metainfo")
read -r version release_date <<<"$release"
if [[ -z $version || -z $release_date ]]; then
  echo "package-linux: no release in $metainfo" >&2
  exit 1
fi
architecture=$(dpkg --print-architecture)
doc=$stage/usr/share/doc/korvalin

# Debian keeps manual pages and changelogs compressed, without time stamps.
gzip -9n "$stage"/usr/share/man/man1/*.1
cat > "$doc/changelog" <<EOF
korvalin ($version) stable; urgency=medium

  * Release $version.

 -- $maintainer  $(date -u -R -d "$release_date")
EOF
gzip -9n "$doc/changelog"

# Dependencies: the packages that hold the libraries the programs load.
mkdir -p "$work/shlibdeps/debian"
: > "$work/shlibdeps/debian/control"
depends=$(cd "$work/shlibdeps" &&
  dpkg-shlibdeps -O -e"$OLDPWD/$stage/usr/bin/korvalin" -e"$OLDPWD/$stage/usr/bin/korvalin-search" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
if [[ -z $depends ]]; then
  echo "package-linux: dpkg-shlibdeps found no dependencies" >&2
  exit 1
fi

mkdir -p "$stage/DEBIAN"
cat > "$stage/DEBIAN/control" <<EOF
Package: korvalin
Version: $version
Architecture: $architecture
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Recommends: xdg-utils
Section: utils
Priority: optional
Description: full-text search over the files below a folder
 Korvalin searches the files below a folder for fixed strings joined by
 "|" (any) or "&" (all), picked by file masks, with options to ignore case,
 match whole words, add each page's title and search the sub-folders. It
 writes an HTML page that links every file that qualifies and opens it in
 the browser, and remembers its inputs from run to run. Case and whole
 words follow the letters of every script; UTF-16 files and web pages in
 the charset they declare are read as such, and the page can show each
 file's matching lines with every hit marked.
 .
 The package holds the window, korvalin (Qt), and the command-line program
 korvalin-search, which runs the same search from a terminal or a script.
EOF
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

package=$PWD/$dir/korvalin_${version}_${architecture}.deb
rm -f "$package"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >/dev/null

# The gates: any complaint stops the script.
desktop-file-validate "$stage"/usr/share/applications/*.desktop
bash -n "$stage"/usr/share/bash-completion/completions/korvalin-search
zsh -n "$stage"/usr/share/zsh/vendor-completions/_korvalin-search
fish --no-execute "$stage"/usr/share/fish/vendor_completions.d/korvalin-search.fish
appstreamcli validate --no-net "$metainfo" >&2
lintian --fail-on error,warning --display-info "$package" >&2
echo "$package"
