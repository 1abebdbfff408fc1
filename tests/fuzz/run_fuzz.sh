#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the address and
# undefined-behaviour sanitizers in a build folder of their own, then runs
# each target for a bounded time from its seed corpus. Any crash, sanitizer
# report or time-out of an input fails the run.
#
#   TARVO_FUZZ_BUILD_DIR  build folder (default: ./build-fuzz)
#   TARVO_FUZZ_SECONDS    seconds per target (default: 20)
set -euo pipefail

# Each target's run stays within its seconds and a minute more (a stuck
# input ends it); the build is bounded by ctest's own time limit, which a
# small machine needs for compiling the engine once more.

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${TARVO_FUZZ_BUILD_DIR:-$PWD/build-fuzz}"
seconds="${TARVO_FUZZ_SECONDS:-20}"

if ! command -v clang++ >/dev/null 2>&1; then
    echo "run_fuzz: clang++ is not installed (packages clang and libclang-rt-14-dev)" >&2
    exit 1
fi

generator=()
if command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1 || {
    tail -n 40 "$build/build.log" >&2
    echo "run_fuzz: the fuzz targets did not build" >&2
    exit 1
}

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

status=0
for target in listing reply multistatus rtf; do
    binary="$build/fuzz_$target"
    if [ ! -x "$binary" ]; then
        echo "run_fuzz: $binary was not built" >&2
        exit 1
    fi
    # New inputs go to the build folder; the seeds in the source tree are
    # only read.
    work="$build/corpus-$target"
    artifacts="$build/artifacts-$target/"
    mkdir -p "$work" "$artifacts"
    log="$build/fuzz_$target.log"
    echo "run_fuzz: fuzz_$target for ${seconds}s"
    if ! timeout --kill-after=10 $((seconds + 60)) "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=20000 \
        -artifact_prefix="$artifacts" -print_final_stats=1 "$work" "$here/corpus/$target" >"$log" 2>&1; then
        echo "run_fuzz: fuzz_$target found a failure (inputs in $artifacts):" >&2
        grep -E "ERROR|SUMMARY|runtime error|#[0-9]+ 0x" "$log" | head -n 40 >&2 || tail -n 40 "$log" >&2
        status=1
        continue
    fi
    if grep -q "runtime error" "$log"; then
        echo "run_fuzz: fuzz_$target reported undefined behaviour:" >&2
        grep "runtime error" "$log" | head -n 20 >&2
        status=1
        continue
    fi
    grep -E "^stat::number_of_executed_units" "$log" || true
done
exit $status
