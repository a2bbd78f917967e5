#!/usr/bin/env bash
# Installs what is missing, builds, and runs ctest beside a Firebird server of
# the run's own (scripts/with-test-server.sh): the machine's own server, its
# password and its configuration are never touched. Extra arguments go to
# ctest.
#
# SANITIZE=thread or SANITIZE=address builds into build-thread or
# build-address with ThreadSanitizer, or AddressSanitizer with
# UndefinedBehaviorSanitizer, and fails on any report with a frame of the
# project's own code. TEST_TARGETS limits the build to the targets named
# (with -R picking their tests).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sanitize="${SANITIZE:-}"
build="${BUILD_DIR:-$root/build${sanitize:+-$sanitize}}"
"$root/scripts/install-deps.sh" --tests
targets=()
for target in ${TEST_TARGETS:-}; do targets+=(--target "$target"); done
BUILD_DIR="$build" "$root/scripts/build.sh" "${targets[@]}"

reports="$build/sanitizer-reports"
rm -rf "$reports"
case "$sanitize" in
  thread)
    mkdir -p "$reports"
    # The embedded engine holds more than 64 locks at once, which the
    # deadlock detector cannot follow: it would abort inside the engine.
    export TSAN_OPTIONS="detect_deadlocks=0 log_path=$reports/report suppressions=$root/tests/support/thread-sanitizer.supp"
    ;;
  address)
    mkdir -p "$reports"
    export ASAN_OPTIONS="log_path=$reports/report detect_leaks=0"
    export UBSAN_OPTIONS="log_path=$reports/report print_stacktrace=1"
    ;;
  "") ;;
  *)
    echo "SANITIZE is thread or address, not $sanitize" >&2
    exit 2
    ;;
esac

status=0
"$root/scripts/with-test-server.sh" \
  ctest --test-dir "$build" --output-on-failure -j2 "$@" || status=$?
if [[ -n "$sanitize" ]]; then
  "$root/scripts/sanitizer-reports.sh" "$root" "$reports" || status=1
fi
exit "$status"
