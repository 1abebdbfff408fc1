#!/bin/bash
# Checks that every C++ file the repository tracks is formatted by the one
# .clang-format at its root. Prints the files that differ; fails when any do.
# To format a file: clang-format -i <file>.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed (packages.txt lists it)" >&2
  exit 1
fi
# Files are checked in batches on every core: one clang-format per file
# costs most of its time in starting up.
report="$(git ls-files -z '*.cpp' '*.h' | xargs -0 -n 16 -P "$(nproc)" sh -c '
  for file; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || echo "not formatted: $file"
  done' check)"
[ -z "$report" ] || echo "$report"
bad="$(printf '%s' "$report" | grep -c . || true)"
if [ "$bad" -gt 0 ]; then
  echo "$bad file(s) differ from .clang-format; run clang-format -i on them" >&2
  exit 1
fi
echo "every C++ file follows .clang-format"
