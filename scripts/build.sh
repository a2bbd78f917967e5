#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR), with the sanitizer
# $SANITIZE (thread or address) when set; WERROR=ON makes the project's
# warnings errors (kept in the build folder until set again). Arguments go to
# cmake --build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DIMPORTATION_SANITIZE="${SANITIZE:-}" \
  ${WERROR:+-DIMPORTATION_WERROR="$WERROR"} >/dev/null
cmake --build "$build" -j"$(nproc)" "$@"
