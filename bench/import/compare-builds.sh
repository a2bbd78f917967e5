#!/usr/bin/env bash
# Compares the import of two builds of the program on the same databases,
# run interleaved round by round (old, new, then new, old in the next round,
# so that neither is always the first of its round), so that what the
# machine does meanwhile weighs on both alike: the median of each build's
# import time, the median and spread of the rounds' own new/old ratios, and
# each build's import/floor (the floor loop built from that build's
# database layer).
#
#   bench/import/compare-builds.sh OLD_BUILD NEW_BUILD [individuals=100000]
#                                  [rounds=5]
#
# Each build directory holds bench_import_once: configured with
# -DIMPORTATION_BUILD_BENCHES=ON, or, for a tree without it (an older
# commit), with -DCMAKE_PROJECT_INCLUDE=<this folder>/other-build.cmake;
# then `cmake --build DIR --target bench_import_once`. Run it as the bench
# is run (scripts/with-test-server.sh bench/import/compare-builds.sh ...):
# the databases are opened embedded.
set -euo pipefail

if (($# < 2)); then
  sed -n '2,18p' "$0" >&2
  exit 2
fi

find_once() {
  local candidate
  for candidate in "$1/bench/import/bench_import_once" "$1/bench_import_once"; do
    if [[ -x "$candidate" ]]; then
      echo "$candidate"
      return
    fi
  done
  echo "compare-builds: no bench_import_once in $1" >&2
  exit 1
}
old="$(find_once "$1")"
new="$(find_once "$2")"
individuals="${3:-100000}"
rounds="${4:-5}"

# Embedded: a folder the server cannot reach; the run records in it too.
work="$(mktemp -d "${TMPDIR:-/tmp}/compare-builds-XXXXXX")"
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_DATA_HOME"
if [[ -z "${DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  export QT_QPA_PLATFORM=offscreen
fi

load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "old: $old"
echo "new: $new"
echo "load at start: $(load)"
"$new" make "$work" "$individuals"

# One measure: "import"/"floor" on a fresh copy of the destination.
measure() {
  local program="$1" what="$2"
  cp "$work/destination.fdb" "$work/target.fdb"
  sync
  "$program" "$what" "$work/origin.fdb" "$work/target.fdb" |
    awk -v w="$what" '$1 == w { print $2 }'
  rm -f "$work/target.fdb"
  rm -rf "${XDG_DATA_HOME:?}"/*
}

results="$work/results"
: >"$results"
for ((round = 1; round <= rounds; round++)); do
  before="$(load)"
  if ((round % 2)); then
    order="old first"
    old_import="$(measure "$old" import)"
    new_import="$(measure "$new" import)"
    old_floor="$(measure "$old" floor)"
    new_floor="$(measure "$new" floor)"
  else
    order="new first"
    new_import="$(measure "$new" import)"
    old_import="$(measure "$old" import)"
    new_floor="$(measure "$new" floor)"
    old_floor="$(measure "$old" floor)"
  fi
  echo "$old_import $new_import $old_floor $new_floor" >>"$results"
  echo "round $round ($order): old import $old_import s, new import" \
    "$new_import s, old floor $old_floor s, new floor $new_floor s" \
    "(load $before, then $(load))"
done

# Median and spread of one figure per round: "median (min a, max b, n rounds)".
summary() {
  sort -g | awk '{ v[NR] = $1 }
    END {
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.2f (min %.2f, max %.2f, %d rounds)\n", m, v[1], v[NR], NR
    }'
}
echo "load at the end: $(load)"
echo "old import: $(awk '{ print $1 }' "$results" | summary) s"
echo "new import: $(awk '{ print $2 }' "$results" | summary) s"
echo "new/old: $(awk '{ print $2 / $1 }' "$results" | summary)"
echo "old import/floor: $(awk '{ print $1 / $3 }' "$results" | summary)"
echo "new import/floor: $(awk '{ print $2 / $4 }' "$results" | summary)"
echo "new/old floor: $(awk '{ print $4 / $3 }' "$results" | summary)"
