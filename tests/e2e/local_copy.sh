#!/bin/bash
# Journey: files named beyond ASCII are dragged with the mouse from the left
# local side onto a folder of the right local side that already holds some
# of the same names. The file-exists sheet comes once; "Replace" with "Apply
# to all" (ticked as the sheet comes) replaces every one of them. The folder
# then holds what cp -a would have made of the files.
#
#   bash tests/e2e/local_copy.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init local-copy "$@"

SOURCE="Lähde ☀"
TARGET="Kohde"
start_display
fresh_home
mkdir -p "$HOME/$SOURCE/Alikansio ü" "$HOME/$TARGET"
printf 'järvi' >"$HOME/$SOURCE/Järvi_01.txt"
printf 'sauna' >"$HOME/$SOURCE/Sauna ☀.txt"
printf '日本語' >"$HOME/$SOURCE/日本語.txt"
head -c 300000 /dev/urandom >"$HOME/$SOURCE/Alikansio ü/kuva.bin"
# Two names are there already, with other bytes.
printf 'old' >"$HOME/$TARGET/Järvi_01.txt"
printf 'old' >"$HOME/$TARGET/日本語.txt"
printf 'keep' >"$HOME/$TARGET/muu.txt"
touch -d '2001-01-01' "$HOME/$SOURCE"/*.txt
mkdir -p "$WORK/expected"
cp -a "$HOME/$SOURCE/." "$WORK/expected/"
cp -a "$HOME/$TARGET/muu.txt" "$WORK/expected/"

start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
xdotool windowsize "$WID" 1200 700
sleep 0.5
RIGHT="$(right_side_x "$WID")"
# The right side: the target folder's row, chosen by typing its name.
click "$WID" $((RIGHT + 200)) 450
focus "$WID"
xdotool type --delay 40 "$TARGET"
TARGET_Y="$(chosen_row_wait 10 "$WID" $((RIGHT + 300)))" || fail "typing the target's name did not choose its row"
# The left side goes into the source folder; all of its rows are chosen.
click "$WID" 80 450
focus "$WID"
xdotool type --delay 40 "L"
SOURCE_Y="$(chosen_row_wait 10 "$WID" 80)" || fail "typing the source's name did not choose its row"
double_click "$WID" 80 "$SOURCE_Y"
sleep 1
focus "$WID"
xdotool key ctrl+a
sleep 0.5
FIRST_Y="$(chosen_row_wait 10 "$WID" 80)" || fail "no rows were chosen inside the source folder"
shot "$WID" local-copy-chosen
drag "$WID" 80 "$FIRST_Y" $((RIGHT + 80)) "$TARGET_Y"

wait_for 20 window_beside "$WID" >/dev/null || fail "no file-exists sheet came for the names already there"
SHEET="$(window_beside "$WID")"
shot "$SHEET" local-copy-exists
keys "$SHEET" Return
wait_for 20 window_gone "$SHEET" || fail "the file-exists sheet stayed after Replace"
same() { diff -r -q "$WORK/expected" "$HOME/$TARGET" >/dev/null 2>&1; }
wait_for 30 same || fail "the target differs: $(diff -r -q "$WORK/expected" "$HOME/$TARGET" 2>&1 | head -5)"
! window_beside "$WID" >/dev/null || fail "a second question came after Replace with Apply to all"
for name in "Järvi_01.txt" "Sauna ☀.txt" "日本語.txt"; do
    [ "$(stat -c '%a %Y' "$HOME/$TARGET/$name")" = "$(stat -c '%a %Y' "$WORK/expected/$name")" ] ||
        fail "$name lost its mode or time"
done
[ -f "$HOME/$SOURCE/Järvi_01.txt" ] || fail "a copy removed its source"
sleep 1
shot "$WID" local-copy-after
quit_app "$WID"
echo "PASS"
