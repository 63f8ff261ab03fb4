#!/usr/bin/env bash
# Fails when a release build would compile a file with more than one
# optimisation level (the last one on the command line silently wins).
# Configures a release tree without building it. Usage: SOURCE WORK_DIR
set -u
source=${1:?source folder}
work=${2:?work folder}
rm -rf "$work"
if ! cmake -S "$source" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKORVALIN_TESTS=OFF -DKORVALIN_GUI=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null; then
  echo "release-flags: the release tree cannot be configured"; exit 2
fi
status=0
count=0
while IFS= read -r command; do
  count=$((count + 1))
  levels=$(grep -oE '(^| )-O[0-9sgz]?( |$)' <<<"$command" | tr -d ' ' | sort -u)
  if [[ $(wc -l <<<"$levels") -ne 1 || -z "$levels" ]]; then
    echo "release-flags: not exactly one optimisation level:"; echo "$command"; status=1
  fi
done < <(sed -n 's/^ *"command": "\(.*\)",$/\1/p' "$work/compile_commands.json")
if [[ $count -eq 0 ]]; then
  echo "release-flags: no compile commands found"; exit 2
fi
exit $status
