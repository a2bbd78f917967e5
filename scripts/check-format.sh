#!/usr/bin/env bash
# Fails, naming the places, when a C++ file of the project is not as
# clang-format writes it with the repository's .clang-format. CLANG_FORMAT
# names the program to use; otherwise clang-format-14 (the version the tree
# is formatted with), else clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
format="${CLANG_FORMAT:-}"
if [[ -z "$format" ]]; then
  for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null; then
      format="$candidate"
      break
    fi
  done
fi
if [[ -z "$format" ]]; then
  echo "check-format: clang-format is missing (scripts/install-deps.sh)" >&2
  exit 1
fi
# The project's own files only: never what a build folder generated.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -- '*.cpp' '*.h'
else
  find src tests bench tools -name '*.cpp' -print0 -o -name '*.h' -print0
fi | xargs -0 "$format" --dry-run -Werror
