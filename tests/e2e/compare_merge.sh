#!/bin/bash
# Journey: two folders named beyond ASCII compared from a local side; four
# rows marked for copying with the arrow keys (one replaces an entry of the
# other side); the merge sheet opened and executed with the mouse. The third
# copy fails, as its target's folder was replaced by a file after the
# comparison; the folder is put back and Continue runs the pending fourth
# copy (the failed one is not tried again); Close compares again. The copies
# keep bytes and modification times, and what the merge replaced is in the
# Trash, to be restored where it was.
#
#   bash tests/e2e/compare_merge.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init compare-merge "$@"

LEFT="Lähde ä"
RIGHT_DIR="Tulos ö"
FOLDER="Viimeinen kansio ☀"
start_display
fresh_home
FIRST="Alfa kansio ä"
L="$HOME/$LEFT"
R="$HOME/$RIGHT_DIR"
mkdir -p "$L/$FIRST" "$R/$FIRST" "$L/$FOLDER" "$R/$FOLDER"
printf 'uusi järvi\n' >"$L/Järvi ä.txt"
printf 'vanha\n' >"$R/Järvi ä.txt"
printf 'vain vasemmalla\n' >"$L/$FIRST/Uusi ö.txt"
printf 'sama\n' >"$L/$FOLDER/Yhteinen.txt"
printf 'sama\n' >"$R/$FOLDER/Yhteinen.txt"
printf 'sisältö\n' >"$L/$FOLDER/Sisältö ü.txt"
printf 'kuu\n' >"$L/Kuu ö.txt"
touch -d '2022-03-04 05:06:07' "$L/Järvi ä.txt" "$L/$FIRST/Uusi ö.txt" "$L/$FOLDER/Sisältö ü.txt" "$L/Kuu ö.txt"
touch -d '2020-01-01 12:00' "$R/Järvi ä.txt" "$L/$FOLDER/Yhteinen.txt" "$R/$FOLDER/Yhteinen.txt"

COMPARE_TITLE='^Compare Folders and Files$'

# pixels FILE X Y W H KIND: how many pixels of the picture's rectangle are
# the green of ok16 or the red of error16 (KIND green or red).
pixels() {
    convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 txt:- | tr -s ',:()' ' ' |
        awk -v kind="$6" 'NR > 1 {
            r = $3; g = $4; b = $5
            if (kind == "green" && g > 130 && g - r > 60 && g - b > 40) n++
            if (kind == "red" && r > 170 && r - g > 100 && r - b > 90) n++
        } END { print n + 0 }'
}
# row_icon FILE ROW KIND: the sheet's action column shows that icon on row
# ROW (1 is the first).
SHEET_ROW_Y0=30
SHEET_ROW_H=20
row_icon() {
    [ "$(pixels "$1" 292 $((SHEET_ROW_Y0 + (${2} - 1) * SHEET_ROW_H)) 56 18 "$3")" -gt 40 ]
}

start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
xdotool windowsize "$WID" 1200 700
sleep 0.5
# The two folders chosen in the left side: the one typed and the one below it.
click "$WID" 200 520
focus "$WID"
xdotool type --delay 40 "Lähde"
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
sleep 2
shot "$CID" compare-merge-compared
# The rows, chosen with the keyboard after a click on the first one's name;
# Right marks a row for a copy to the right side.
click "$CID" 120 159
sleep 0.3
keys "$CID" plus
sleep 0.3
xdotool key --clearmodifiers Down Right
sleep 0.3
xdotool key --clearmodifiers Down Right
sleep 0.3
xdotool key --clearmodifiers Down plus
sleep 0.5
xdotool key --clearmodifiers Down Down Right
sleep 0.3
xdotool key --clearmodifiers Down Right
sleep 0.5
shot "$CID" compare-merge-marked
# A marked row is a band across the left side: light blue for a copy to an
# empty place, pink for one that replaces an entry.
band() {
    convert "$ARTIFACTS/compare-merge-marked.png" -crop "200x14+230+$((152 + (${1} - 1) * 18))" +repage \
        -depth 8 txt:- | tr -s ',:()' ' ' |
        awk 'NR > 1 { r = $3; g = $4; b = $5
            if (b > 220 && r < 210 && g > 190) blue++
            if (r > 230 && g < 200 && b < 200) pink++ }
            END { print (blue > 1000 ? "blue" : pink > 1000 ? "pink" : "none") }'
}
[ "$(for row in 1 2 3 4 5 6 7; do band "$row"; done | tr '\n' ' ')" = "none blue pink none none blue blue " ] ||
    fail "the arrow keys did not mark the four rows"

# The third copy's target folder becomes a file after the comparison.
mv "$R/$FOLDER" "$WORK/kept folder"
printf 'ei kansio\n' >"$R/$FOLDER"

# The merge button, at the bottom right beside Compare.
read -r _ _ CW CH <<<"$(window_geometry "$CID")"
click "$CID" $((CW - 153)) $((CH - 47))
wait_for 20 window_beside "$WID" "$CID" >/dev/null || fail "the merge button opened no sheet"
SID="$(window_beside "$WID" "$CID")"
sleep 1
shot "$SID" compare-merge-sheet

# The sheet's default button, at its bottom right: Merge, then Continue, then Close.
press_sheet_button() {
    local w h
    read -r _ _ w h <<<"$(window_geometry "$SID")"
    click "$SID" $((w - 51)) $((h - 23))
}
press_sheet_button
wait_for 20 test -f "$R/$FIRST/Uusi ö.txt" || fail "the first copy was not made"
first_two_done() { row_icon "$1" 1 green && row_icon "$1" 2 green; }
shot_until 20 "$SID" compare-merge-stopped first_two_done || fail "the first two copies are not shown done"
F="$ARTIFACTS/compare-merge-stopped.png"
row_icon "$F" 3 red && ! row_icon "$F" 3 green || fail "the failed copy is not shown failed"
[ "$(cat "$R/$FOLDER")" = "ei kansio" ] || fail "the file in the folder's place was changed"
[ ! -e "$R/Kuu ö.txt" ] || fail "the run went on past the failure"

# Mended: the folder back in its place, and Continue runs the pending row;
# the failed one stays failed and is not tried again.
rm "$R/$FOLDER"
mv "$WORK/kept folder" "$R/$FOLDER"
press_sheet_button
wait_for 20 test -f "$R/Kuu ö.txt" || fail "Continue did not run the pending copy"
copies_done() { first_two_done "$1" && row_icon "$1" 4 green; }
shot_until 20 "$SID" compare-merge-continued copies_done || fail "the sheet does not show the copies done"
F="$ARTIFACTS/compare-merge-continued.png"
row_icon "$F" 3 red || fail "the failed row no longer shows its failure"
[ ! -e "$R/$FOLDER/Sisältö ü.txt" ] || fail "Continue tried the failed row again"

# Close compares again.
press_sheet_button
wait_for 10 window_gone "$SID" || fail "Close left the sheet open"
sleep 2
shot "$CID" compare-merge-compared-again
# The outline compared again: the merged pairs and the folder holding them
# are identical (the green "=" between the sides); the folder of the failed
# copy and its left-only row still differ.
F="$ARTIFACTS/compare-merge-compared-again.png"
identical_row() { [ "$(pixels "$F" 440 $((151 + (${1} - 1) * 18)) 60 16 green)" -gt 15 ]; }
for row in 1 2 3 4 6; do identical_row "$row" || fail "row $row does not compare identical again"; done
for row in 5 7; do ! identical_row "$row" || fail "row $row compares identical though its copy failed"; done
quit_app "$WID"

# The copies on disk: the source's bytes and modification time.
for name in "$FIRST/Uusi ö.txt" "Järvi ä.txt" "Kuu ö.txt"; do
    cmp -s "$L/$name" "$R/$name" || fail "$name was not copied byte for byte"
    [ "$(stat -c %Y "$L/$name")" = "$(stat -c %Y "$R/$name")" ] || fail "$name lost its modification time"
done
[ ! -e "$R/$FOLDER/Sisältö ü.txt" ] || fail "the failed copy appeared"
[ "$(cat "$R/$FOLDER/Yhteinen.txt")" = "sama" ] || fail "the mended folder lost its file"
[ -z "$(find "$R" -name '.merge-*')" ] || fail "a copy's temporary name was left behind"

# What the merge replaced went to the Trash of this home, recorded as coming
# from where it lay, so that Restore puts it back there.
TRASH="$XDG_DATA_HOME/Trash"
KEPT="$(find "$TRASH/files" -name 'Järvi ä.txt' 2>/dev/null | head -n1)"
[ -n "$KEPT" ] || fail "the replaced file is not in the Trash: $(find "$TRASH" 2>&1)"
[ "$(cat "$KEPT")" = "vanha" ] || fail "the Trash holds other bytes than the replaced file's"
[ "$(stat -c %Y "$KEPT")" = "$(date -d '2020-01-01 12:00' +%s)" ] || fail "the replaced file lost its time in the Trash"
INFO="$TRASH/info/$(basename "$KEPT").trashinfo"
[ -f "$INFO" ] || fail "the replaced file has no trash information"
PLACE="$(sed -n 's/^Path=//p' "$INFO")"
PLACE="$(printf '%b' "${PLACE//%/\\x}")"
[ "$PLACE" = "$R/Järvi ä.txt" ] || fail "the Trash would restore the replaced file to $PLACE"
[ -z "$(find "$XDG_CACHE_HOME" -name 'merge-*' 2>/dev/null)" ] || fail "a holding folder stayed in the cache"
echo "PASS"
