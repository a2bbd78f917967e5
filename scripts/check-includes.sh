#!/usr/bin/env bash
# Fails when a file of src/ includes a header of a layer after its own:
# the libraries in the order they link (files, database, rebuild, core, browse,
# import, maintenance, window), and within import/ its folders (record,
# copy, stages, match, merge, takeback, run, preview). Includes go one way.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(files database rebuild core browse import/record import/copy import/stages
  import/match import/merge import/takeback import/run import/preview maintenance window)
rank() {
  local path=$1 i
  for i in "${!layers[@]}"; do
    [[ "$path" == "${layers[$i]}/"* ]] && { echo "$i"; return; }
  done
  echo -1
}
status=0
while IFS= read -r file; do
  own=$(rank "${file#src/}")
  ((own >= 0)) || continue
  while IFS= read -r header; do
    theirs=$(rank "$header")
    if ((theirs > own)); then
      echo "$file includes $header, of a later layer" >&2
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'src/*.h' 'src/*.cpp')
exit "$status"
