#!/usr/bin/env bash
# Runs one Windows program under Wine with no debug output.
# Usage: scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
#        scripts/wine-run.sh --stop      (ends the prefix's Wine server)
# WINEPREFIX must name a private prefix (scripts/test.sh makes one in its
# scratch folder); the user's own ~/.wine is never used. DISPLAY is passed
# on, so the window korvalin.exe opens on the caller's screen; console
# programs need none. The Unix TEMPDIR means nothing to a Windows program,
# so it is not passed on: the program takes TEMP from the prefix. Result
# pages open in the host's browser: at the prefix's first use, .html and
# .htm are given to Wine's "htmlfile" class, whose winebrowser hands a page
# to the host's xdg-open (a prefix made without Wine's HTML engine, as
# here, maps no extension to it).
set -euo pipefail
if [[ -z "${WINEPREFIX:-}" ]]; then
  echo "wine-run: set WINEPREFIX to a private prefix" >&2
  exit 2
fi
if [[ "${1:-}" == "--stop" ]]; then
  server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  exec "$server" -k
fi
wine=$(command -v wine64 || true)
[[ -n "$wine" ]] || wine=/usr/lib/wine/wine64
# Wine turns file names into Unix ones through the locale's character set;
# without a UTF-8 locale (a bare container has none) names outside ASCII
# cannot be made. C.UTF-8 comes with the C library.
# shellcheck source=scripts/wine-locale.sh
source "$(dirname "$0")/wine-locale.sh"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset TEMPDIR
pages_opened=$WINEPREFIX/.korvalin-pages-open-in-host-browser
if [[ ! -e $pages_opened ]]; then
  associated=true
  for extension in .html .htm; do
    "$wine" reg add "HKCR\\$extension" /ve /d htmlfile /f >/dev/null 2>&1 &&
      "$wine" reg add "HKCR\\$extension" /v "Content Type" /d text/html /f >/dev/null 2>&1 ||
      associated=false
  done
  if $associated; then
    touch "$pages_opened"
  else
    echo "wine-run: cannot let pages open in the host's browser (no .html association)" >&2
  fi
fi
if [[ -z "${DISPLAY:-}" && "$(basename "${1:-}")" == korvalin.exe ]]; then
  echo "wine-run: korvalin.exe needs a display (DISPLAY is not set); try xvfb-run" >&2
fi
exec "$wine" "$@"
