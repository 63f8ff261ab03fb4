#!/usr/bin/env bash
# Fails when a lower layer includes a header of a higher one: the engine and
# the job know nothing of Qt, the window or the command line; the platform
# layer uses no Qt apart from the POSIX settings store (QtCore).
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
status=0
check() {  # folder, forbidden include regex, reason[, file name let off]
  local hits
  hits=$(grep -rnE "#[[:space:]]*include[[:space:]]*[<\"]($2)" "$1" --include='*.h' --include='*.cpp' \
    ${4:+--exclude="$4"} 2>/dev/null)
  if [[ -n "$hits" ]]; then
    echo "layering: $1 must not include $3:"; echo "$hits"; status=1
  fi
}
check engine 'Q|job/|ui/|app/|cli/' 'Qt, job, ui, app or cli headers'
check job 'Q|ui/|app/|cli/' 'Qt, ui, app or cli headers'
check platform 'QtWidgets|QtGui|QWidget|QApplication|QMessageBox|job/|engine/|ui/|app/|cli/' 'GUI or higher-layer headers'
check platform 'Q' 'Qt headers outside the settings store' ini_settings_store.cpp
check ui 'app/|cli/' 'app or cli headers'
check cli 'Q|ui/|app/' 'Qt, ui or app headers'
[[ $status -eq 0 ]] && echo "layering: ok"
exit $status
