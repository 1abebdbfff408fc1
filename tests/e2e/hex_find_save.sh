#!/bin/bash
# Journey: a 1 GiB file opened as a hex document; the find banner searches
# it for a marker near its end while its progress bar moves (hidden, the
# title shows the progress), the match is replaced by shorter bytes and the
# document saved, the save banner showing meanwhile. The file on disk then
# holds exactly the expected bytes.
#
#   bash tests/e2e/hex_find_save.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init hex-find-save "$@"

start_display
fresh_home
FILE="$HOME/big.bin"
SIZE=$((1 << 30))
MARK_AT=$((SIZE - 4096))
head -c "$SIZE" /dev/urandom >"$FILE"
printf 'LOPPU-END!' | dd of="$FILE" bs=1 seek="$MARK_AT" conv=notrunc status=none

start_app "$FILE"
MAIN="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
DOC="$(app_window '^big\.bin$')"
xdotool windowsize "$DOC" 900 520
sleep 0.5
shot "$DOC" find-save-opened

keys "$DOC" ctrl+f
sleep 0.5
shot "$DOC" find-save-banner

# "LOPPU" in hex; Return in the search field finds the next match. The
# search runs on a worker thread: pictures while its progress bar moves.
xdotool type --clearmodifiers --delay 40 "4C4F505055"
xdotool key --clearmodifiers Return
# Pictures while it runs (the bar moves for about a second here).
for i in 1 2; do
    snap "$DOC" "find-save-progress-$i"
done
sleep 2
shot "$DOC" find-save-found

# The match, selected, replaced by "END" from the replace field.
ln "$FILE" "$WORK/before.bin" # the old file stays readable through the link
click "$DOC" 300 93
xdotool type --clearmodifiers --delay 40 "454E44"
click "$DOC" "${REPLACE_X:-714}" "${REPLACE_Y:-96}"
sleep 0.5
shot "$DOC" find-save-replaced

# Saving writes a new file beside the old one: its banner shows after 0.5 s.
keys "$DOC" ctrl+s
saved() { [ "$(stat -c %s "$FILE")" -eq $((SIZE - 2)) ]; }
for i in 1 2; do
    sleep 0.4
    saved || snap "$DOC" "find-save-saving-$i"
done
wait_for 60 saved || fail "the file was not saved: $(stat -c %s "$FILE") bytes"
sleep 1
shot "$DOC" find-save-saved
/usr/bin/python3 - "$WORK/before.bin" "$FILE" "$MARK_AT" <<'PY' || fail "the saved file holds other bytes"
import sys
before, after, at = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read(), int(sys.argv[3])
assert before[at:at + 10] == b"LOPPU-END!"
assert after == before[:at] + b"END" + before[at + 5:], "saved bytes differ"
PY
[ "$(stat -c %i "$FILE")" != "$(stat -c %i "$WORK/before.bin")" ] || fail "the file was written in place"
# An open menu is a window of its own: the screen where the document is.
menu_shot() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$DOC")"
    import -window root -crop "${WIDTH}x$((HEIGHT + 40))+$X+$((Y > 30 ? Y - 30 : 0))" +repage "$ARTIFACTS/$1.png" ||
        fail "no picture of the screen"
    echo "screenshot: $ARTIFACTS/$1.png"
}
# A bookmark on the replaced bytes (Ctrl+D), listed in the Bookmarks menu
# with its key; the View menu with the settings.
keys "$DOC" ctrl+d
keys "$DOC" alt+b
sleep 0.5
menu_shot find-save-bookmarks-menu
xdotool key --clearmodifiers Escape
keys "$DOC" alt+v
sleep 0.5
menu_shot find-save-view-menu
xdotool key --clearmodifiers Escape
grep -q "QFATAL\|Segmentation" "$WORK/app.log" && fail "the program reported a fault"
quit_app "$MAIN"
echo "PASS"
