#!/bin/bash
# Journey: a folder named beyond ASCII, with files in it, is cut with Ctrl+X
# and pasted with Ctrl+V into the same local folder. The program says the
# folder cannot replace itself, asks nothing else, and the folder and its
# files stay as they were.
#
#   bash tests/e2e/self_move.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init self-move "$@"

FOLDER="Kuvat ö 写真"
start_display
fresh_home
mkdir -p "$HOME/$FOLDER/Kesä ☀"
printf 'järvi' >"$HOME/$FOLDER/Järvi.txt"
printf '日本語' >"$HOME/$FOLDER/Kesä ☀/日本語.txt"
head -c 200000 /dev/urandom >"$HOME/$FOLDER/kuva.bin"
mkdir -p "$WORK/expected"
cp -a "$HOME/$FOLDER/." "$WORK/expected/"

start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
xdotool windowsize "$WID" 1200 700
# The left side shows the home folder; typing the name's first letter chooses its row.
click "$WID" 80 450
focus "$WID"
xdotool type --delay 40 "K"
chosen_row_wait 10 "$WID" 80 >/dev/null || fail "typing the folder's name did not choose its row"
shot "$WID" self-move-chosen
keys "$WID" ctrl+x
keys "$WID" ctrl+v

wait_for 20 window_beside "$WID" >/dev/null || fail "no message came for the folder pasted onto itself"
SHEET="$(window_beside "$WID")"
shot "$SHEET" self-move-message
keys "$SHEET" Return
wait_for 20 window_gone "$SHEET" || fail "the message stayed after OK"
# Nothing else is asked (no replace question), and the folder is whole.
idle() { ! window_beside "$WID" >/dev/null; }
wait_for 5 idle || fail "a second question came after the message"
same_tree "$WORK/expected" "$HOME/$FOLDER" ||
    fail "the folder changed: $(diff -r -q "$WORK/expected" "$HOME/$FOLDER" 2>&1 | head -5)"
[ "$(ls -A "$HOME" | grep -v '^\.' | wc -l)" = 1 ] || fail "something beside the folder appeared: $(ls -A "$HOME")"
shot "$WID" self-move-after
quit_app "$WID"
echo "PASS"
