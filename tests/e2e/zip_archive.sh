#!/bin/bash
# Journey: a zip made by Debian's zip opens as a folder in the left local
# side; a folder of it is entered with a double click; a member is dragged
# with the mouse to the right side, which holds a plain folder, and lands
# there; a file of the right side dragged onto the archive is added to the
# folder the left side shows; the Delete key removes a member from it.
# Names beyond ASCII all along.
#
#   bash tests/e2e/zip_archive.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init zip-archive "$@"
command -v zip >/dev/null && command -v unzip >/dev/null || skip "zip and unzip are not installed"

ARCHIVE="Arkisto ☀.zip"
FOLDER="Kansio ü"
MEMBER="sisä ☀.txt"
TARGET="Kohde"
ADDED="uusi ö.txt"
start_display
fresh_home
mkdir -p "$WORK/tree/$FOLDER" "$HOME/$TARGET"
printf 'sisältö' >"$WORK/tree/$FOLDER/$MEMBER"
printf 'toinen' >"$WORK/tree/$FOLDER/toinen.txt"
printf 'juuri' >"$WORK/tree/juuri.txt"
(cd "$WORK/tree" && zip -qr "$HOME/$ARCHIVE" "$FOLDER" juuri.txt)
printf 'lisätty' >"$HOME/$TARGET/$ADDED"

start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
xdotool windowsize "$WID" 1200 700
sleep 0.5
RIGHT="$(right_side_x "$WID")"
# The right side goes into the target folder.
click "$WID" $((RIGHT + 200)) 450
focus "$WID"
xdotool type --delay 40 "$TARGET"
target_row() { chosen_row_y "$WID" $((RIGHT + 300)) >/dev/null; }
wait_for 10 target_row || fail "typing the target's name did not choose its row"
double_click "$WID" $((RIGHT + 80)) "$(chosen_row_y "$WID" $((RIGHT + 300)))"
sleep 1
# The left side opens the archive and enters its folder.
click "$WID" 80 450
focus "$WID"
xdotool type --delay 40 "Ark"
left_row() { chosen_row_y "$WID" 80 >/dev/null; }
wait_for 10 left_row || fail "typing the archive's name did not choose its row"
double_click "$WID" 80 "$(chosen_row_y "$WID" 80)"
sleep 1.5
shot "$WID" zip-archive-opened
focus "$WID"
xdotool type --delay 40 "Kan"
wait_for 10 left_row || fail "no row of the archive was chosen by typing the folder's name"
double_click "$WID" 80 "$(chosen_row_y "$WID" 80)"
sleep 1.5
focus "$WID"
xdotool type --delay 40 "sis"
wait_for 10 left_row || fail "the member was not chosen inside the archive's folder"
MEMBER_Y="$(chosen_row_y "$WID" 80)"
shot "$WID" zip-archive-folder
drag "$WID" 80 "$MEMBER_Y" $((RIGHT + 150)) 500
extracted() { [ "$(cat "$HOME/$TARGET/$MEMBER" 2>/dev/null)" = "sisältö" ]; }
wait_for 20 extracted || fail "the dragged member did not land in the right side's folder"
[ ! -e "$HOME/$TARGET/$FOLDER" ] || fail "the member's folder came along"
sleep 1
shot "$WID" zip-archive-extracted

# A file of the right side dragged onto the archive's folder.
click "$WID" $((RIGHT + 200)) 550
focus "$WID"
xdotool type --delay 40 "uu"
wait_for 10 target_row || fail "typing the added file's name did not choose its row"
drag "$WID" $((RIGHT + 80)) "$(chosen_row_y "$WID" $((RIGHT + 300)))" 120 500
added() { unzip -Z1 "$HOME/$ARCHIVE" 2>/dev/null | grep -xF "$FOLDER/$ADDED" >/dev/null; }
wait_for 20 added || fail "the file dropped on the archive was not added: $(unzip -Z1 "$HOME/$ARCHIVE" 2>&1)"
[ "$(unzip -p "$HOME/$ARCHIVE" "$FOLDER/$ADDED")" = "lisätty" ] || fail "the added member holds other bytes"
unzip -tq "$HOME/$ARCHIVE" >/dev/null || fail "unzip -t finds the changed archive broken"
sleep 1.5
shot "$WID" zip-archive-added

# A member chosen in the left side is removed from the archive with the
# Delete key, once its question is answered with its default button.
click "$WID" 80 600
focus "$WID"
xdotool type --delay 40 "toi"
wait_for 10 left_row || fail "the member to delete was not chosen"
xdotool key Delete
wait_for 10 window_beside "$WID" >/dev/null || fail "Delete asked nothing for the archive's member"
ASK="$(window_beside "$WID")"
shot "$ASK" zip-archive-delete-question
keys "$ASK" Return
wait_for 10 window_gone "$ASK" || fail "the delete question stayed"
removed() { ! unzip -Z1 "$HOME/$ARCHIVE" 2>/dev/null | grep -xF "$FOLDER/toinen.txt" >/dev/null; }
wait_for 20 removed || fail "Delete left the member in the archive: $(unzip -Z1 "$HOME/$ARCHIVE" 2>&1)"
unzip -Z1 "$HOME/$ARCHIVE" | grep -xF "$FOLDER/$MEMBER" >/dev/null || fail "Delete removed another member too"
unzip -tq "$HOME/$ARCHIVE" >/dev/null || fail "unzip -t finds the archive broken after the delete"
quit_app "$WID"
echo "PASS"
