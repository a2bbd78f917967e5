#!/usr/bin/env bash
# Installs what is missing, builds, makes two demo databases (embedded files,
# no server needed) and opens the main window.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target importation importation-testdb
demo="$root/demo"
mkdir -p "$demo"
if [[ ! -f "$demo/origine.fdb" ]]; then
  "$build/tools/testdb/importation-testdb" create "$demo/origine.fdb" --demo-origin
fi
if [[ ! -f "$demo/destination.fdb" ]]; then
  "$build/tools/testdb/importation-testdb" create "$demo/destination.fdb" --demo-destination
fi
echo "Bases de démonstration :"
echo "  origine     : $demo/origine.fdb"
echo "  destination : $demo/destination.fdb"
exec "$build/src/importation" "$@"
