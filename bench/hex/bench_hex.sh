#!/bin/bash
# Opening a large file: how long until a viewer shows its first screen of
# bytes, and its peak resident memory, for our program beside GHex and
# Okteta under one Xvfb, with `xxd -s 2G -l 4096` as the raw floor. The
# files are sparse (a marker at the start), so the disk does not decide.
# Okteta refuses files over 2 GiB, so every viewer also opens a 1.5 GiB file.
#
#   bash bench/hex/bench_hex.sh <path of tarvo-ftp> [rounds, default 3]
#
# A viewer counts as showing its bytes once its window, titled with the
# file's name, is drawn and two pictures 0.2 s apart are the same. GHex
# reads the whole file into memory (several GiB): it runs one round only.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/../../tests/e2e/lib.sh"
TARVO="$(realpath "$1")"
ROUNDS="${2:-3}"
e2e_init hex-bench "$TARVO" "${TMPDIR:-/tmp}/tarvo-hex-bench-shots"
start_display
fresh_home

make_sparse() { # NAME SIZE
    truncate -s "$2" "$WORK/$1"
    printf 'TARVO HEX BENCH' | dd of="$WORK/$1" conv=notrunc status=none
}
make_sparse big4g.bin 4G
make_sparse big1g5.bin 1536M
# The program's own start: the same window for a file of a few bytes.
printf 'TARVO HEX BENCH' >"$WORK/small.bin"

now() { date +%s.%N; }

# shown PID NAME: the window of PID titled with NAME, drawn and still.
_shown() {
    local wid
    wid="$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n1)" || return 1
    [ -n "$wid" ] || return 1
    import -window "$wid" "$WORK/a.png" 2>/dev/null || return 1
    [ "$(identify -format '%k' "$WORK/a.png" 2>/dev/null || echo 0)" -gt 20 ] || return 1
    if [ -f "$WORK/b.png" ] &&
        [ "$(compare -metric AE "$WORK/a.png" "$WORK/b.png" null: 2>&1 | cut -d' ' -f1)" -lt 40 ] 2>/dev/null; then
        cp "$WORK/a.png" "$ARTIFACTS/$3.png"
        return 0
    fi
    mv "$WORK/a.png" "$WORK/b.png"
    return 1
}

# measure LABEL FILE COMMAND...: prints "LABEL seconds peakKiB".
measure() {
    local label="$1" file="$2" shot
    shift 2
    shot="$(echo "$label" | tr ' ' '-')"
    rm -f "$WORK/a.png" "$WORK/b.png"
    local t0 pid t1 peak=0 shown=""
    t0="$(now)"
    "$@" "$WORK/$file" >>"$WORK/viewers.log" 2>&1 &
    pid=$!
    local deadline=$((SECONDS + 120))
    while [ $SECONDS -lt $deadline ]; do
        if _shown "$pid" "$file" "$shot"; then
            shown="$(now)"
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    peak="$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ -z "$shown" ]; then
        echo "$label - -"
        return
    fi
    # The first of the two equal pictures was the moment it showed.
    echo "$label $(echo "$shown - $t0 - 0.2" | bc) ${peak:-0}"
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "-"}'; }

RESULTS="$WORK/results"
: >"$RESULTS"
for ((r = 1; r <= ROUNDS; r++)); do
    measure "tarvo 15B" small.bin "$TARVO" >>"$RESULTS"
    measure "tarvo 4G" big4g.bin "$TARVO" >>"$RESULTS"
    measure "tarvo 1.5G" big1g5.bin "$TARVO" >>"$RESULTS"
    measure "okteta 1.5G" big1g5.bin okteta >>"$RESULTS"
    /usr/bin/time -f "xxd-2G %e %M" -o "$WORK/xxd" xxd -s 2G -l 4096 "$WORK/big4g.bin" >/dev/null
    sed 's/^xxd-2G/xxd 4G/' "$WORK/xxd" >>"$RESULTS"
done
measure "ghex 4G" big4g.bin ghex >>"$RESULTS"
measure "ghex 1.5G" big1g5.bin ghex >>"$RESULTS"

printf '%-12s %8s %12s %s\n' viewer "time (s)" "peak RSS" "runs (s)"
for label in "tarvo 15B" "tarvo 4G" "ghex 4G" "xxd 4G" "tarvo 1.5G" "ghex 1.5G" "okteta 1.5G"; do
    runs="$(awk -v l="$label" '$1" "$2 == l {print $3}' "$RESULTS")"
    t="$(echo "$runs" | grep -v -- - | median)"
    m="$(awk -v l="$label" '$1" "$2 == l && $4 != "-" {print $4}' "$RESULTS" | median)"
    printf '%-12s %8s %9s KiB %s\n' "$label" "${t:--}" "${m:--}" "$(echo $runs)"
done
echo "screenshots: $ARTIFACTS"
