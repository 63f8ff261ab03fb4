#!/usr/bin/env bash
# Runs one Windows program under Wine with no display and no debug output.
# Usage: scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
#        scripts/wine-run.sh --stop      (ends the prefix's Wine server)
# WINEPREFIX must name a private prefix (scripts/test.sh makes one in its
# scratch folder); the user's own ~/.wine is never used. The Unix TEMPDIR
# means nothing to a Windows program, so it is not passed on: the program
# takes TEMP from the prefix.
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
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
unset TEMPDIR
exec "$wine" "$@"
