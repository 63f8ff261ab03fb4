# Sourced by the scripts that run Wine: makes sure the locale's character
# set is UTF-8, which Wine needs to turn file names outside ASCII into Unix
# ones. A caller's own UTF-8 locale is kept (and with it the language the
# programs speak); anything else, no locale at all included, becomes
# C.UTF-8, which every C library ships.
if [[ "$(locale charmap 2>/dev/null)" != UTF-8 ]]; then
  unset LANGUAGE
  export LC_ALL=C.UTF-8
fi
