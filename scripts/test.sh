#!/bin/bash
# Configures, builds and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"
# The threaded engine tests (fake server, port, threads, server copy) also
# run under ThreadSanitizer: the ctest entry engine_tsan, which fails on any
# report. TARVO_TSAN=OFF leaves that second build out. The engine, the
# protocol clients and the pool's client deletion also run under
# AddressSanitizer and UBSan (engine_asan; TARVO_ASAN=OFF leaves it out).
# Here a compiler warning is an error. The build is optimised as for
# RelWithDebInfo but without debug information, which a clean build on a
# small machine pays for in time.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DTARVO_TSAN="${TARVO_TSAN:-ON}" \
  -DTARVO_ASAN="${TARVO_ASAN:-ON}" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$BUILD" -j"$(nproc)"
cd "$BUILD"
# The secret-store tests need a session bus with an unlocked keyring. Two
# entries more than the cores: most of them wait more than they compute (the
# busiest count as two, tests/CMakeLists.txt).
exec dbus-run-session -- bash "$ROOT/scripts/with_keyring.sh" ctest --output-on-failure -j"$(($(nproc) + 2))" --timeout 600
