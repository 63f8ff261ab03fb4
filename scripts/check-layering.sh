#!/usr/bin/env bash
# Fails when a lower layer includes a header of a higher one: the engine and
# the job know nothing of Qt, the window or the command line; the platform
# layer uses QtCore at most.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
status=0
check() {  # folder, forbidden include regex, reason
  local hits
  hits=$(grep -rnE "#[[:space:]]*include[[:space:]]*[<\"]($2)" "$1" --include='*.h' --include='*.cpp' 2>/dev/null)
  if [[ -n "$hits" ]]; then
    echo "layering: $1 must not include $3:"; echo "$hits"; status=1
  fi
}
check engine 'Q|job/|ui/|app/|cli/' 'Qt, job, ui, app or cli headers'
check job 'Q|ui/|app/|cli/' 'Qt, ui, app or cli headers'
check platform 'QtWidgets|QtGui|QWidget|QApplication|QMessageBox|job/|engine/|ui/|app/|cli/' 'GUI or higher-layer headers'
check ui 'app/|cli/' 'app or cli headers'
check cli 'QtWidgets|QtGui|QWidget|QApplication|ui/|app/' 'GUI headers'
[[ $status -eq 0 ]] && echo "layering: ok"
exit $status
