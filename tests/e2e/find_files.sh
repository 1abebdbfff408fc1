#!/bin/bash
# Journey: the find window opened from the menu (Ctrl+F) on the local side
# searches a folder with names beyond ASCII, first by name, then by name
# and text inside the files; a double click on a hit shows it, chosen, in
# the connection window's local side.
#
#   bash tests/e2e/find_files.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init find-files "$@"

FOLDER="Haku ☀"
start_display
fresh_home
mkdir -p "$HOME/$FOLDER/Alikansio ü"
printf 'kala ja järvi' >"$HOME/$FOLDER/Järvi_01.txt"
printf 'löyly' >"$HOME/$FOLDER/Järvi_02.txt"
printf 'kala' >"$HOME/$FOLDER/Alikansio ü/日本語.log"
printf 'muu' >"$HOME/$FOLDER/muu.txt"

start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
xdotool windowsize "$WID" 1200 700
sleep 0.5
keys "$WID" ctrl+f
FIND="$(new_window "$WID" '^Find Files$')"
xdotool windowsize "$FIND" 640 520
sleep 0.5
# The name field has the focus; Tab leads to the folder field.
keys "$FIND" ctrl+a
type_text "$FIND" "järvi"
keys "$FIND" Tab ctrl+a
type_text "$FIND" "$HOME/$FOLDER"
keys "$FIND" Return
sleep 2
shot "$FIND" find-by-name

# Name and text: the box before the text field, then the text.
keys "$FIND" ctrl+a
type_text "$FIND" "txt"
keys "$FIND" Tab Tab Tab space Tab
type_text "$FIND" "kala"
keys "$FIND" Return
sleep 2
shot "$FIND" find-by-text

# The one hit is the results' first row.
ROW_Y0="$FIND_HIT_Y"
click "$FIND" 200 "$ROW_Y0"
HIT_Y="$(chosen_row_wait 10 "$FIND" 200)" || fail "the text search showed no hit to choose"
double_click "$FIND" 200 "$HIT_Y"
sleep 1
ROW_Y0=151
RIGHT="$(right_side_x "$WID")"
# The selected side (the right one at start) shows the hit's folder, the hit chosen.
shown() { chosen_row_y "$WID" $((RIGHT + 80)) >/dev/null; }
wait_for 10 shown || fail "the double click chose no row in the local side"
shot "$WID" find-shown
quit_app "$WID"
echo "PASS"
