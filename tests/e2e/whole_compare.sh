#!/bin/bash
# Journey: two trees of some three hundred files named beyond ASCII, with
# every kind of difference (equal, newer on either side, same time with other
# bytes, only on one side, a folder only on the left), compared from a local
# side through File > Compare. The outline shows the states; the filter
# button of the equal rows hides them; the missing folder and file are marked
# with the arrow keys and merged from left to right with the mouse. On disk
# the right tree then holds the missing files, byte for byte, and nothing
# else changed.
#
#   bash tests/e2e/whole_compare.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init whole-compare "$@"

start_display
fresh_home
L="$HOME/Puu ä vasen"
R="$HOME/Puu ö oikea"
MISSING="Puuttuva kansio ä"
DIFF="Eroja ü"
mkdir -p "$L" "$R"
/usr/bin/python3 - "$L" "$R" "$MISSING" "$DIFF" <<'PY'
import os, sys
left, right, missing, diff = sys.argv[1:5]
def put(root, rel, data, when):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (when, when))
old, new = 1577880000, 1609502400  # 2020-01-01 and 2021-01-01, 12:00 UTC
for d in range(1, 11):
    for i in range(20):
        rel = "Sama ☀ %02d/tiedosto %02d ü.txt" % (d, i)
        put(left, rel, ("sama %d %d\n" % (d, i)).encode(), old)
        put(right, rel, ("sama %d %d\n" % (d, i)).encode(), old)
for i in range(20):
    put(left, "%s/vasen uudempi %02d.txt" % (diff, i), b"uusi vasen\n", new)
    put(right, "%s/vasen uudempi %02d.txt" % (diff, i), b"vanha\n", old)
    put(left, "%s/oikea uudempi %02d.txt" % (diff, i), b"vanha\n", old)
    put(right, "%s/oikea uudempi %02d.txt" % (diff, i), b"uusi oikea\n", new)
    put(right, "%s/vain oikealla %02d ☀.txt" % (diff, i), b"oikea\n", old)
for i in range(10):
    put(left, "%s/sama aika %02d.txt" % (diff, i), b"lyhyt\n", old)
    put(right, "%s/sama aika %02d.txt" % (diff, i), b"pidempi sisalto\n", old)
for i in range(20):
    put(left, "%s/Ali ö/puuttuva %02d 日本.txt" % (missing, i), ("p %d\n" % i).encode(), old)
    put(left, "%s/toinen %02d.bin" % (missing, i), os.urandom(3000 + i), old)
put(left, "Vain vasen ö.txt", b"vasen\n", old)
put(right, "Vain oikea 日本.txt", b"oikea\n", old)
PY
[ "$(find "$L" "$R" -type f | wc -l)" -ge 300 ] || fail "the trees were not made"
cp -a "$R" "$WORK/right-before"

COMPARE_TITLE='^Compare Folders and Files$'
start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
xdotool windowsize "$WID" 1200 700
sleep 0.5
# The two trees chosen in the left side: the one typed and the one below it.
click "$WID" 200 520
focus "$WID"
xdotool type --delay 40 "Puu"
sleep 0.5
xdotool key --clearmodifiers shift+Down
sleep 0.5
keys "$WID" alt+f
sleep 0.5
xdotool key --clearmodifiers m
CID="$(new_window "$WID" "$COMPARE_TITLE")"
xdotool windowsize "$CID" 1100 680
sleep 1
keys "$CID" Return
F="$ARTIFACTS/whole-compare-compared.png"

# pixels FILE X Y W H KIND: how many pixels of the rectangle are the green of
# the equal sign or the red of a differing row (KIND green or red).
pixels() {
    convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 txt:- | tr -s ',:()' ' ' |
        awk -v kind="$6" 'NR > 1 {
            r = $3; g = $4; b = $5
            if (kind == "green" && g > 130 && g - r > 60 && g - b > 40) n++
            if (kind == "red" && r > 150 && r - g > 90 && r - b > 90) n++
        } END { print n + 0 }'
}
# The outline's rows: the first one's top, a row's height; the state column.
ROW0=151
ROWH=18
STATE_X=440
row_state() {
    local y=$((ROW0 + ($2 - 1) * ROWH))
    if [ "$(pixels "$1" $STATE_X "$y" 60 16 green)" -gt 15 ]; then echo equal
    elif [ "$(pixels "$1" 0 "$y" 1100 16 red)" -gt 40 ]; then echo differ
    else echo other; fi
}
states() { for row in $(seq 1 "$2"); do row_state "$1" "$row"; done | tr '\n' ' '; }
# The differing folder first, the ten equal ones, then the rows of one side,
# once the comparison has ended.
compared() { [ "$(states "$1" 15)" = "differ $(printf 'equal %.0s' $(seq 10))other other other other " ]; }
shot_until 30 "$CID" whole-compare-compared compared || fail "the outline shows other states: $(states "$F" 15)"

# The filter button of the equal rows (the first of the four) hides them.
click "$CID" 489 114
filtered() { [ "$(pixels "$1" $STATE_X $ROW0 60 400 green)" -lt 15 ]; }
shot_until 10 "$CID" whole-compare-filtered filtered || fail "equal rows are still shown"
F="$ARTIFACTS/whole-compare-filtered.png"
[ "$(states "$F" 5)" = "differ other other other other " ] || fail "the filtered rows: $(states "$F" 5)"

# The left-only file and folder (rows 3 and 4) marked for copying to the right.
click "$CID" 120 $((ROW0 + 2 * ROWH + 8))
sleep 0.3
keys "$CID" Right
sleep 0.3
xdotool key --clearmodifiers Down Right
sleep 0.5
shot "$CID" whole-compare-marked
read -r _ _ CW CH <<<"$(window_geometry "$CID")"
click "$CID" $((CW - 153)) $((CH - 47))
wait_for 20 window_beside "$WID" "$CID" >/dev/null || fail "the merge button opened no sheet"
SID="$(window_beside "$WID" "$CID")"
sleep 1
shot "$SID" whole-compare-sheet
press_sheet_button() {
    local w h
    read -r _ _ w h <<<"$(window_geometry "$SID")"
    click "$SID" $((w - 51)) $((h - 23))
}
press_sheet_button
merged() { same_tree "$L/$MISSING" "$R/$MISSING" && cmp -s "$L/Vain vasen ö.txt" "$R/Vain vasen ö.txt"; }
wait_for 60 merged || fail "the merge did not copy the missing files"
sleep 1
shot "$SID" whole-compare-merged
press_sheet_button
wait_for 10 window_gone "$SID" || fail "Close left the sheet open"
sleep 2
shot "$CID" whole-compare-again
quit_app "$WID"

# Only the missing files came; the rest of the right tree is as it was.
for name in "$MISSING" "Vain vasen ö.txt"; do mv "$R/$name" "$WORK/"; done
same_tree "$WORK/right-before" "$R" || fail "the merge changed other files: $(diff -rq "$WORK/right-before" "$R" | head -3)"
[ "$(find "$WORK/$MISSING" -type f | wc -l)" -eq 40 ] || fail "the copied folder lacks files"
echo "PASS"
