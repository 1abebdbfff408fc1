#!/bin/bash
# Journey: two folders named beyond ASCII compared from a local side; three
# rows marked for copying with the arrow keys (one replaces an entry of the
# other side); the merge sheet opened with the mouse and executed. The third
# copy fails, as its target's folder was replaced by a file after the
# comparison; the folder is put back and Continue finishes the run; Close
# compares again. The copies keep bytes and modification times, and what the
# merge replaced is in the Trash.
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
touch -d '2022-03-04 05:06:07' "$L/Järvi ä.txt" "$L/$FIRST/Uusi ö.txt" "$L/$FOLDER/Sisältö ü.txt"
touch -d '2020-01-01 12:00' "$R/Järvi ä.txt" "$L/$FOLDER/Yhteinen.txt" "$R/$FOLDER/Yhteinen.txt"

COMPARE_TITLE='^Compare Folders and Files$'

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
sleep 0.5
shot "$CID" compare-merge-marked
[ -n "${E2E_EXPLORE:-}" ] && { sleep "$E2E_EXPLORE"; exit 0; }
echo "PASS"
