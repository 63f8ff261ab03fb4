#!/usr/bin/env bash
# Runs one Windows program under Wine with no debug output.
# Usage: scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
#        scripts/wine-run.sh --stop      (ends the prefix's Wine server)
# WINEPREFIX must name a private prefix (scripts/test.sh makes one in its
# scratch folder); the user's own ~/.wine is never used. DISPLAY is passed
# on, so the window korvalin.exe opens on the caller's screen; console
# programs need none. The Unix TEMPDIR means nothing to a Windows program,
# so it is not passed on: the program takes TEMP from the prefix.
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
if [[ -z "${DISPLAY:-}" && "$(basename "${1:-}")" == korvalin.exe ]]; then
  echo "wine-run: korvalin.exe needs a display (DISPLAY is not set); try xvfb-run" >&2
fi
exec "$wine" "$@"
