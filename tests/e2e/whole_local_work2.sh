#!/bin/bash
# Journey: local work between two local sides, names beyond ASCII all along.
# A folder is dragged onto the other side, which holds one of its name: the
# replace question is answered with Replace. A second folder is moved (Alt
# held during the drag) and a third linked (Ctrl+Alt). The first folder is
# packed through File > Compress as ZIP and as tar.gz; each archive opens as
# a folder and one of its files, dragged out, lands with the same bytes. Get
# Info changes a file's mode with its boxes; Find Files finds a name in the
# tree and reveals it in a side.
#
#   bash tests/e2e/whole_local_work2.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init whole-local-work2 "$@"

start_display
fresh_home
SRC="$HOME/Lähde ☀"
DST="$HOME/Kohde ö"
TREE="Kansio ü"
mkdir -p "$SRC/$TREE/Ali ö" "$SRC/Siirto ä" "$SRC/Linkki ☀" "$DST/$TREE"
printf 'uusi järvi' >"$SRC/$TREE/yksi ☀.txt"
head -c 300000 /dev/urandom >"$SRC/$TREE/Ali ö/kuva ü.bin"
printf 'siirto' >"$SRC/Siirto ä/s ö.txt"
printf 'linkki' >"$SRC/Linkki ☀/l.txt"
# The other side holds the first folder's name, with other bytes.
printf 'vanha' >"$DST/$TREE/yksi ☀.txt"
mkdir -p "$WORK/before"
cp -a "$SRC/." "$WORK/before/"

whole_local_start
RIGHT="$(right_side_x "$WID")"
whole_local_enter "$WID" $((RIGHT + 80)) "Koh"
whole_local_enter "$WID" 80 "Läh"
# The sides' border moves with the paths the path bars show.
RIGHT="$(right_side_x "$WID")"

# Copy: the folder dragged onto the right side's empty part.
Y="$(whole_local_choose "$WID" 80 "Kan")"
drag "$WID" 80 "$Y" $((RIGHT + 200)) 450
wait_for 20 window_beside "$WID" >/dev/null || fail "no replace question came for $TREE"
SHEET="$(window_beside "$WID")"
shot "$SHEET" whole-local2-replace
keys "$SHEET" Return
wait_for 20 window_gone "$SHEET" || fail "the replace question stayed after Replace"
copied() { same_tree "$WORK/before/$TREE" "$DST/$TREE"; }
wait_for 30 copied || fail "the copy differs: $(diff -r "$WORK/before/$TREE" "$DST/$TREE" 2>&1 | head -5)"
same_tree "$WORK/before/$TREE" "$SRC/$TREE" || fail "the copy changed its source"

# Move: Alt held during the drag.
Y="$(whole_local_choose "$WID" 80 "Sii")"
whole_local_drag_holding "$WID" 80 "$Y" $((RIGHT + 200)) 450 alt
moved() { [ ! -e "$SRC/Siirto ä" ] && same_tree "$WORK/before/Siirto ä" "$DST/Siirto ä"; }
wait_for 30 moved || fail "the folder did not move: $(ls "$SRC" "$DST" | tr '\n' ' ')"

# Link: Ctrl and Alt held.
Y="$(whole_local_choose "$WID" 80 "Lin")"
whole_local_drag_holding "$WID" 80 "$Y" $((RIGHT + 200)) 450 ctrl alt
linked() { [ "$(readlink "$DST/Linkki ☀" 2>/dev/null)" = "$SRC/Linkki ☀" ]; }
wait_for 30 linked || fail "no link to the folder: $(ls -l "$DST" | tr '\n' ' ')"
[ -d "$SRC/Linkki ☀" ] && [ ! -L "$SRC/Linkki ☀" ] || fail "the link changed its source"
sleep 1
shot "$WID" whole-local2-copied

# Packing: File > Compress first asks for the archive's kind and level
# (DOWNS presses of Down in the kind list: 0 ZIP, 1 tar.gz), then names the
# archive in a save panel.
COMPRESS_AT=580
pack() {
    whole_local_choose "$WID" 80 "$TREE" >/dev/null
    whole_local_menu_item "$WID" "${TITLES[0]}" "$COMPRESS_AT" "whole-local2-file-menu"
    wait_for 20 window_beside "$WID" >/dev/null || fail "File > Compress opened no options"
    local options panel i
    options="$(window_beside "$WID")"
    sleep 0.5
    for ((i = 0; i < $3; i++)); do keys "$options" Down; done
    shot "$options" "$2-options"
    keys "$options" Return
    wait_for 20 window_gone "$options" || fail "the pack options stayed after Return"
    wait_for 20 window_beside "$WID" >/dev/null || fail "no save panel followed the pack options"
    panel="$(window_beside "$WID")"
    sleep 0.5
    if [ -n "$1" ]; then
        keys "$panel" ctrl+a
        type_text "$panel" "$1"
    fi
    shot "$panel" "$2"
    keys "$panel" Return
    wait_for 20 window_gone "$panel" || fail "the compress panel stayed after Return"
}
pack "" whole-local2-pack-zip 0
wait_for 30 unzip -tq "$SRC/$TREE.zip" >/dev/null || fail "no whole ZIP archive: $(ls "$SRC" | tr '\n' ' ')"
pack "$TREE.tar.gz" whole-local2-pack-tgz 1
tar_lists() { tar -tzf "$SRC/$TREE.tar.gz" 2>/dev/null | grep -xF "$TREE/Ali ö/kuva ü.bin" >/dev/null; }
wait_for 60 tar_lists || fail "the tar.gz lacks the tree: $(tar -tzf "$SRC/$TREE.tar.gz" 2>&1 | head -5)"

# extract ARCHIVE FOLDER... FILE: the archive opened as a folder, its folders
# entered, FILE dragged onto the right side; it lands there with the bytes
# it was packed from. The left side then leaves the archive.
extract() {
    local archive="$1" file="${*: -1}" path="$TREE" folder
    whole_local_enter "$WID" 80 "$archive"
    shot "$WID" "whole-local2-opened-${archive##*.}"
    for folder in "${@:2:$#-2}"; do
        whole_local_enter "$WID" 80 "$folder"
        [ "$folder" = "$TREE" ] || path="$path/$folder"
    done
    local y
    y="$(whole_local_choose "$WID" 80 "$file")"
    RIGHT="$(right_side_x "$WID")"
    drag "$WID" 80 "$y" $((RIGHT + 200)) 520
    wait_for 20 cmp -s "$DST/$file" "$WORK/before/$path/$file" || fail "$file did not land whole from $archive"
    rm -f "$DST/$file"
    # Up once a folder entered, and once more out of the archive; each Up
    # waits until the window shows another folder (a side still busy with
    # the extraction's last checks takes the key later, or not at all).
    for folder in "${@:2:$#-2}" "$archive"; do
        go_up_shown "$WID"
    done
}
_window_sum() { import -window "$1" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }
_window_changed() { [ "$(_window_sum "$1")" != "$2" ]; }
go_up_shown() {
    local before
    sleep 0.5
    before="$(_window_sum "$1")"
    keys "$1" alt+Up
    wait_for 10 _window_changed "$1" "$before" && return 0
    echo "note: Alt+Up showed no other folder; pressed again" >&2
    keys "$1" alt+Up
    wait_for 10 _window_changed "$1" "$before" || fail "Alt+Up did not leave the folder"
}
extract "$TREE.zip" "$TREE" "yksi ☀.txt"
extract "$TREE.tar.gz" "$TREE" "Ali ö" "kuva ü.bin"

# Get Info: the zip's mode changed with the boxes of its window (group may
# write, others may not read), then Set.
chmod 644 "$SRC/$TREE.zip"
whole_local_choose "$WID" 80 "$TREE.zip" >/dev/null
keys "$WID" ctrl+i
INFO="$(new_window "$WID" "^$TREE.zip\$")"
sleep 1
read -r _ _ _ INFO_H <<<"$(window_geometry "$INFO")"
# The mode's rows stand at the foot of the window.
click "$INFO" 190 $((INFO_H - 90))
click "$INFO" 105 $((INFO_H - 69))
sleep 0.3
click "$INFO" 180 $((INFO_H - 45))
mode_set() { [ "$(stat -c %a "$SRC/$TREE.zip")" = 660 ]; }
wait_for 10 mode_set || fail "Get Info left the mode at $(stat -c %a "$SRC/$TREE.zip")"
shot "$INFO" whole-local2-info
keys "$INFO" alt+F4
wait_for 10 window_gone "$INFO" || fail "the Get Info window stayed open"

# Find Files: a name deep in the tree, revealed in the chosen local side:
# its folder shown, the hit (its only row) chosen.
whole_local_find_reveal "$WID" "kuva" "$SRC" whole-local2-found
RIGHT="$(right_side_x "$WID")"
revealed() {
    local x y
    for x in 80 $((RIGHT + 80)); do
        y="$(chosen_row_y "$WID" "$x")" && [ "$y" -le $((ROW_Y0 + 5)) ] && return 0
    done
    return 1
}
wait_for 10 revealed || fail "the hit was not revealed as a side's only row"
focus "$WID"
shot "$WID" whole-local2-revealed

quit_app "$WID"
echo "PASS"
