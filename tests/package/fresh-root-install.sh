#!/usr/bin/env bash
# Installs the Debian package into a fresh minimal Debian 12 root (made by
# debootstrap, no build tools) and checks what a user would: apt-get pulls
# what the package needs, korvalin-search --version and a real search run,
# the window starts (offscreen), "man korvalin-search" shows the page, the
# desktop entry and icon are in place, and apt-get remove leaves nothing of
# the package behind. Needs root and Debian's package mirror; not part of
# scripts/test.sh.
# Usage: tests/package/fresh-root-install.sh PACKAGE.deb [WORK_DIR]
#   WORK_DIR (default: a temporary folder, removed at the end) holds the root.
#   KORVALIN_DEBIAN_MIRROR picks the mirror (default http://deb.debian.org/debian).
# Exit status 0 when every check passed.
set -euo pipefail
package=$(realpath "${1:?the korvalin_*.deb to install}")
mirror=${KORVALIN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
if [[ $(id -u) -ne 0 ]]; then
  echo "fresh-root-install: debootstrap and chroot need root" >&2
  exit 2
fi
keep_work=false
if [[ -n ${2:-} ]]; then
  work=$(realpath -m "$2")
  keep_work=true
  rm -rf "$work"
  mkdir -p "$work"
else
  work=$(mktemp -d)
fi
root=$work/root
cleanup() {
  if mountpoint -q "$root/proc"; then umount "$root/proc"; fi
  $keep_work || rm -rf "$work"
}
trap cleanup EXIT

passes=0
failures=0
check() {  # check WHAT COMMAND...: runs the command, reports the outcome
  local what=$1
  shift
  if "$@"; then
    echo "PASS  $what"
    passes=$((passes + 1))
  else
    echo "FAIL  $what"
    failures=$((failures + 1))
  fi
}
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }

"$(dirname "$0")/../../scripts/install-deps.sh" --fresh-root

echo "== a fresh Debian 12 root (debootstrap --variant=minbase)"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log"; exit 2; }
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# No service starts inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 0755 "$root/usr/sbin/policy-rc.d"
in_root apt-get update -qq
# Anyone who reads manual pages has man-db; minbase leaves it out.
in_root apt-get install -y -qq --no-install-recommends man-db >"$work/man-db.log" 2>&1
for tool in gcc g++ cc make cmake; do
  [[ ! -e $root/usr/bin/$tool ]] || { echo "fresh-root-install: the root has $tool"; exit 2; }
done

echo "== apt-get install ./$(basename "$package")"
cp "$package" "$root/tmp/"
check "apt-get install ./$(basename "$package")" \
  in_root sh -c "cd /tmp && apt-get install -y -q ./$(basename "$package") >/tmp/install.log 2>&1"
grep -E 'newly installed' "$root/tmp/install.log" || tail -n 20 "$root/tmp/install.log"
rm -f "$root/tmp/$(basename "$package")"

echo "== the programs"
version=$(dpkg-deb --field "$package" Version)
echo "\$ korvalin-search --version"
in_root korvalin-search --version | tee "$work/version.txt" || true
check "korvalin-search --version prints $version" grep -qx "korvalin-search $version" "$work/version.txt"
mkdir -p "$root/tmp/search/sub"
printf 'one needle here\n' >"$root/tmp/search/sub/a.txt"
printf 'nothing\n' >"$root/tmp/search/b.txt"
check "korvalin-search finds the one file that holds the text" \
  test "$(in_root korvalin-search -r -l -q needle /tmp/search)" = /tmp/search/sub/a.txt
check "no program lacks a library" \
  sh -c "! chroot '$root' ldd /usr/bin/korvalin /usr/bin/korvalin-search | grep 'not found'"
# The window on Qt's offscreen platform: still running after 5 s is a start.
status=0
in_root env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp timeout 5 korvalin \
  >"$work/window.log" 2>&1 || status=$?
check "the window starts and keeps running (timeout's 124, got $status)" test $status -eq 124
[[ $status -eq 124 ]] || cat "$work/window.log"

echo "== the manual page"
echo "\$ man korvalin-search | head"
in_root env MANPAGER=cat MANWIDTH=80 man korvalin-search >"$work/man.txt" 2>&1 || true
sed -n 1,8p "$work/man.txt"
check "man korvalin-search shows the page" grep -q 'korvalin-search - full-text search' "$work/man.txt"
check "man korvalin shows the page" sh -c "chroot '$root' env MANPAGER=cat man korvalin 2>&1 | grep -q 'korvalin - full-text search'"

echo "== the desktop entry"
desktop=$root/usr/share/applications/korvalin.desktop
check "/usr/share/applications/korvalin.desktop is there" test -f "$desktop"
check "it starts /usr/bin/korvalin" sh -c "grep -qx 'Exec=korvalin' '$desktop' && test -x '$root/usr/bin/korvalin'"
check "its icon is in the hicolor theme" test -f "$root/usr/share/icons/hicolor/48x48/apps/korvalin.png"
check "the AppStream description is there" test -f "$root/usr/share/metainfo/io.github.mivu.Korvalin.metainfo.xml"
for shell_file in usr/share/bash-completion/completions/korvalin-search \
  usr/share/zsh/vendor-completions/_korvalin-search \
  usr/share/fish/vendor_completions.d/korvalin-search.fish; do
  check "/$shell_file is there" test -f "$root/$shell_file"
done

echo "== apt-get remove korvalin"
in_root dpkg-query -L korvalin >"$work/files.txt"
check "apt-get remove korvalin" sh -c "chroot '$root' env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q korvalin >'$work/remove.log' 2>&1"
check "dpkg no longer knows the package" \
  sh -c "! chroot '$root' dpkg-query -W -f='\${Status}\n' korvalin 2>/dev/null | grep -qv 'not-installed'"
# What stays of the package's paths: only folders that other packages own.
left=()
while IFS= read -r path; do
  [[ $path != /. ]] || continue
  [[ -e $root$path || -L $root$path ]] || continue
  if [[ -d $root$path && ! -L $root$path ]] && in_root dpkg-query -S "$path" >/dev/null 2>&1; then
    continue
  fi
  left+=("$path")
done <"$work/files.txt"
check "none of its files or own folders is left" test ${#left[@]} -eq 0
[[ ${#left[@]} -eq 0 ]] || printf '  left: %s\n' "${left[@]}"
# Not counted: apt's logs, and the pages man-db formatted for "man" above
# (its cache, which its daily job clears as for every package).
stray=$(find "$root" -xdev -iname '*korvalin*' -not -path "$root/tmp/*" -not -path "$root/var/log/*" \
  -not -path "$root/var/cache/man/*" | sed "s|^$root||")
check "no file anywhere is named after it" test -z "$stray"
[[ -z $stray ]] || printf '  stray: %s\n' $stray

echo "$passes passed, $failures failed"
exit $((failures == 0 ? 0 : 1))
