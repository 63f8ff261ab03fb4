#!/usr/bin/env bash
# Smoke run of the Win32 window under Wine on a virtual X screen (Xvfb): the
# tests that need real controls; then, in a private prefix, korvalin.exe
# started with the profile folder in its folder field; About opened and
# closed from the keyboard, which then still reaches the form; a pattern
# and a folder typed, Enter pressed; the page in %TEMP% and its opening
# checked; the mixed-operator warning closed; STOP pressed, and Escape, during
# a long search; Alt+X closes and saves; the histories and "WindowPos" read
# back with `reg query`. Given the installer, also installs silently (/S):
# files and Start-menu entry in place, the folder on a long system PATH
# (korvalin-search found from a prompt), the installed program starts, the
# uninstaller removes them and gives PATH back as it was.
#
# Usage: tests/app/win32/windows-window-smoke.sh BUILD_DIR SCRATCH_DIR [SETUP.exe [SCREENSHOT.png]]
#   BUILD_DIR   the cross build (build-windows)
#   SCRATCH_DIR a folder of its own for the prefix and the trees (emptied)
#   SETUP       the installer to try ("" for none)
#   SCREENSHOT  where to save a PNG of the window after the first search
# Every Wine call has a time limit, so the run never hangs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)

if [[ "${1:-}" != --on-display ]]; then
  [[ $# -ge 2 ]] || { echo "usage: $0 BUILD_DIR SCRATCH_DIR [SETUP.exe [SCREENSHOT.png]]" >&2; exit 2; }
  # A screen of our own, on the first free display number.
  exec timeout 600 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" --on-display "$@"
fi
shift
build=$(cd "$1" && pwd)
scratch=$2
setup=${3:-}
[[ -z "$setup" ]] || setup=$(cd "$(dirname "$setup")" && pwd)/$(basename "$setup")
screenshot=${4:-}
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

# shellcheck source=scripts/wine-locale.sh
source "$root/scripts/wine-locale.sh"
export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset TEMPDIR
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
exe=$build/app/win32/korvalin.exe
driver_exe=$build/tests/app/win32/korvalin_window_driver.exe
app_pid=
finish() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
  "$server" -k 2>/dev/null || true
}
trap finish EXIT

win() { timeout 120 "$wine" "$@"; }
driver() { timeout 120 "$wine" "$driver_exe" "$@"; }
# What the driver prints, without the console's CR.
says() { driver "$@" | tr -d '\r'; }
# Z: is the host's root in Wine.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
# Says what went wrong, with the window's image and status for a look.
fail() {
  echo "window smoke: $*" >&2
  if [[ -n "$app_pid" ]]; then
    echo "window smoke: status \"$(driver status 2>/dev/null)\"" >&2
    driver screenshot "$(winpath "$scratch/failure.bmp")" 2>/dev/null &&
      echo "window smoke: the window as it was: $scratch/failure.bmp" >&2
  fi
  exit 1
}

win wineboot -i >/dev/null 2>&1
# The browser's stand-in notes each page it is asked to open.
opener="\"$(winpath "$build/tests/app/win32/korvalin_page_opener.exe")\" \"%1\""
for extension in .html .htm; do
  win reg add "HKCR\\$extension" /ve /d korvalin.smoke.page /f >/dev/null 2>&1
done
win reg add 'HKCR\korvalin.smoke.page\shell\open\command' /ve /d "$opener" /f >/dev/null 2>&1

# A small tree with one match, where a user keeps saved pages (the folder
# the screenshot shows), and a long one: thousands of links to one large
# file (little disk, much reading), searched with Recurse.
small_windows='C:\Web\Saved pages'
small="$WINEPREFIX/drive_c/Web/Saved pages"
mkdir -p "$small/sub"
printf '<html><title>Zebra page</title>zebra stripes</html>\r\n' >"$small/zebra.html"
printf 'no match here\r\n' >"$small/other.txt"
printf '<html><title>Horses</title>no stripes</html>\r\n' >"$small/sub/horses.htm"
long=$scratch/long
mkdir -p "$long"
head -c 4000000 /dev/zero | tr '\0' 'a' | fold -w 79 >"$long/f0.txt"
for i in $(seq 1 3000); do ln "$long/f0.txt" "$long/f$i.txt"; done

echo "-- the tests on real controls"
win "$build/tests/app/win32/korvalin_win32_control_tests.exe" --gtest_brief=1 ||
  fail "the control tests failed"

"$wine" "$exe" >"$scratch/korvalin.log" 2>&1 &
app_pid=$!
driver wait-ready 90 || fail "the window did not come up"
[[ "$(driver status)" == *"Fill data and Start search"* ]] || fail "no idle prompt"
[[ "$(driver field masks)" == *"*.htm; *.html; *.txt"* ]] || fail "no default masks"
profile=$(win cmd /c echo %USERPROFILE% | tr -d '\r')
[[ "$(says field folders)" == "$profile" ]] ||
  fail "the first run's folder is not the profile folder $profile: $(says field folders)"

echo "-- About from the keyboard, then the keyboard still reaches the form"
[[ "$(says focus)" == 1002 ]] || fail "the pattern field does not start with the keyboard"
driver key alt-h
driver key a
[[ "$(says wait-box 20)" == "About Korvalin" ]] || fail "Alt+H, A did not open About"
driver key enter
driver wait-no-box 20 || fail "Enter did not close About"
[[ "$(says focus)" == 1002 ]] || fail "the pattern field lost the keyboard: $(says focus)"

echo "-- type a pattern and a folder, press Enter"
driver type zebra
[[ "$(says field patterns)" == zebra ]] || fail "typing after About reached nothing"
driver key tab
driver type "$small_windows"
driver key enter
driver wait-idle 60 || fail "the search did not end"
temp=$(find "$WINEPREFIX/drive_c" -path '*Temp*' -name '*.html' -newer "$small/zebra.html" | head -n 1)
[[ -n "$temp" ]] || fail "no page in %TEMP%"
# The link keeps the path's blank, as a Windows browser takes it.
grep -qF 'HREF="file:///C|/Web/Saved pages/zebra.html"' "$temp" ||
  fail "the page does not link the match: $(grep HREF "$temp")"
grep -q 'other.txt' "$temp" && fail "the page links a file without the pattern"
[[ -f "$build/tests/app/win32/opened.txt" ]] || sleep 2
grep -q "$(basename "$temp")" "$build/tests/app/win32/opened.txt" 2>/dev/null ||
  fail "the page was not handed to the browser"
rm -f "$build/tests/app/win32/opened.txt"
if [[ -n "$screenshot" ]]; then
  driver screenshot "$(winpath "$scratch/window.bmp")"
  "$root/scripts/bmp-to-png.py" "$scratch/window.bmp" "$screenshot"
fi

echo "-- the mixed-operator warning gives the keyboard back"
driver set-field patterns 'x|y&z'
focused=$(says focus)
[[ "$focused" != 0 ]] || fail "no control of the form has the keyboard after the search"
driver key enter
[[ -n "$(says wait-box 20)" ]] || fail "no warning for mixed operators"
driver key enter
driver wait-no-box 20 || fail "Enter did not close the warning"
[[ "$(says focus)" == "$focused" ]] ||
  fail "the warning took the keyboard along: $(says focus), not $focused"

echo "-- STOP during a long search"
driver set-field folders "$(winpath "$long")"
driver set-field patterns "needle"
driver key enter
driver wait-searching 30 || fail "the long search did not start"
driver stop
driver wait-idle 60 || fail "STOP did not end the search"
[[ "$(driver status)" == *"Search aborted"* ]] || fail "no abort message: $(driver status)"

echo "-- Escape during a long search stops it"
driver key enter
driver wait-searching 30 || fail "the long search did not start again"
driver key escape
driver wait-idle 60 || fail "Escape did not end the search"
[[ "$(driver status)" == *"Search aborted"* ]] || fail "no abort message: $(driver status)"

echo "-- Alt+X closes and saves"
driver key alt-x
driver wait-gone 60 || fail "Alt+X did not close the window"
for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$app_pid" 2>/dev/null && fail "korvalin.exe did not end"
app_pid=

key='HKCU\Software\Mivu\Korvalin'
patterns=$(win reg query "$key\\Patterns" 2>/dev/null | tr -d '\r')
directories=$(win reg query "$key\\Directories" 2>/dev/null | tr -d '\r')
settings=$(win reg query "$key\\Settings" 2>/dev/null | tr -d '\r')
grep -Eq '^ +0 +REG_SZ +[0-9]+,needle$' <<<"$patterns" || fail "Patterns: $patterns"
grep -Eq '^ +1 +REG_SZ +[0-9]+,x\|y&z$' <<<"$patterns" || fail "Patterns: $patterns"
grep -Eq '^ +2 +REG_SZ +[0-9]+,zebra$' <<<"$patterns" || fail "Patterns: $patterns"
grep -Fq "$small_windows" <<<"$directories" || fail "Directories: $directories"
grep -Eq '^ +WindowPos +REG_SZ +[0-9]+,[0-9]+(,-?[0-9]+){8}$' <<<"$settings" ||
  fail "WindowPos: $settings"

if [[ -n "$setup" ]]; then
  echo "-- the installer, silently"
  installed="$WINEPREFIX/drive_c/Program Files/Korvalin"
  menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Korvalin"
  environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
  system_path() {
    win reg query "$environment" /v Path | tr -d '\r' | sed -n 's/^ *Path *REG_EXPAND_SZ *//p'
  }
  uninstall() {
    # Started as the system starts it, from C: (the folder it takes off
    # PATH is the one it runs from); it copies itself away and runs from
    # there: wait for it.
    win 'C:\Program Files\Korvalin\Uninstall.exe' /S || fail "the uninstaller failed"
    for _ in $(seq 1 150); do
      [[ -e "$installed" || -e "$menu" ]] || break
      sleep 0.2
    done
    [[ ! -e "$installed" ]] || fail "left after uninstalling: $(ls "$installed")"
    [[ ! -e "$menu" ]] || fail "the Start-menu entry is left after uninstalling"
  }
  original_path=$(system_path)
  [[ -n "$original_path" ]] || fail "the prefix has no system PATH"
  win "$setup" /S || fail "the installer failed"
  [[ "$(system_path)" == "$original_path;C:\\Program Files\\Korvalin" ]] ||
    fail "PATH after installing: $(system_path)"
  version=$(win cmd /c korvalin-search --version 2>/dev/null | tr -d '\r')
  [[ $version == "korvalin-search "* ]] || fail "korvalin-search not found from a prompt: $version"
  for file in korvalin.exe korvalin-search.exe Uninstall.exe; do
    [[ -f "$installed/$file" ]] || fail "not installed: $file"
  done
  [[ -f "$menu/Korvalin.lnk" ]] || fail "no Start-menu entry"
  # The README for Windows users (how to search, where things live, how to
  # uninstall), not the build instructions.
  grep -q 'HKEY_CURRENT_USER\\Software\\Mivu\\Korvalin' "$installed/README.txt" &&
    grep -q 'Removing Korvalin' "$installed/README.txt" &&
    ! grep -q 'scripts/' "$installed/README.txt" || fail "README.txt is not the Windows users' one"
  "$wine" "$(winpath "$installed/korvalin.exe")" >>"$scratch/korvalin.log" 2>&1 &
  app_pid=$!
  driver wait-ready 90 || fail "the installed program did not start"
  driver key alt-x
  driver wait-gone 60 || fail "the installed program did not close"
  wait "$app_pid" || true
  app_pid=
  uninstall
  [[ "$(system_path)" == "$original_path" ]] || fail "PATH after uninstalling: $(system_path)"

  echo "-- the installer and the uninstaller on a long PATH"
  # Far longer than the installer's own strings, with a trailing ";".
  long_path="$original_path;$(printf 'C:\\Tools\\p%04d;' $(seq 1 400))"
  win reg add "$environment" /v Path /t REG_EXPAND_SZ /d "$long_path" /f >/dev/null 2>&1 ||
    fail "cannot set a long PATH"
  [[ "$(system_path)" == "$long_path" ]] || fail "the long PATH did not take"
  win "$setup" /S || fail "the installer failed"
  [[ "$(system_path)" == "$long_path;C:\\Program Files\\Korvalin" ]] ||
    fail "the long PATH after installing ends in: $(system_path | tail -c 200)"
  uninstall
  [[ "$(system_path)" == "$long_path" ]] ||
    fail "the long PATH after uninstalling ends in: $(system_path | tail -c 200)"
fi
echo "window smoke: ok"
