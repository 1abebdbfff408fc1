#!/bin/bash
# Builds the program and starts it. On a fresh Debian machine with a desktop:
#   bash scripts/setup.sh && bash scripts/run.sh
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j"$(nproc)" --target tarvo-ftp
exec "$BUILD/tarvo-ftp" "$@"
