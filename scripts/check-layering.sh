#!/usr/bin/env bash
# Fails when a lower layer includes a header of a higher one: the engine, the
# job and the platform layer know nothing of Qt, the window or the command
# line, and the engine nothing of the platform layer; ui/ uses no toolkit.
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
check engine 'Q|platform/|job/|ui/|app/|cli/' 'Qt, platform, job, ui, app or cli headers'
check job 'Q|ui/|app/|cli/' 'Qt, ui, app or cli headers'
check platform 'Q|job/|ui/|app/|cli/' 'Qt or higher-layer headers'
# The platform layer implements the engine's reader interface, and uses
# nothing else of the engine.
hits=$(grep -rnE '#[[:space:]]*include[[:space:]]*"engine/' platform | grep -v '"engine/reader.h"')
if [[ -n "$hits" ]]; then
  echo "layering: platform must not include engine headers other than engine/reader.h:"
  echo "$hits"; status=1
fi
check ui 'Q|app/|cli/' 'Qt, app or cli headers'
check cli 'Q|ui/|app/' 'Qt, ui or app headers'
# The system's own services are the platform layer's: everything above it
# reaches the system through an environment (platform/environment.h).
for folder in engine job ui cli app; do
  check "$folder" 'platform/system_services\.h' 'the system services (use an Environment)'
done
[[ $status -eq 0 ]] && echo "layering: ok"
exit $status
