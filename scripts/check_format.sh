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
bad=0
while IFS= read -r -d '' file; do
  if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "not formatted: $file"
    bad=$((bad + 1))
  fi
done < <(git ls-files -z '*.cpp' '*.h')
if [ "$bad" -gt 0 ]; then
  echo "$bad file(s) differ from .clang-format; run clang-format -i on them" >&2
  exit 1
fi
echo "every C++ file follows .clang-format"
