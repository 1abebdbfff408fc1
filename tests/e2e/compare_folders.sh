#!/bin/bash
# Journey: two folders named beyond ASCII are chosen with the keyboard in a
# local side, and File > Compare (Alt+F, M) opens the comparison window on
# them; Return runs the comparison. The folder page is shot in the light and
# in a dark palette (a desktop colour scheme read at start), the page switch
# is clicked with the mouse both ways, and two files chosen the same way open
# the two-file page.
#
#   bash tests/e2e/compare_folders.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init compare-folders "$@"

LEFT="Alku ä"
RIGHT_DIR="Loppu ö"
start_display
fresh_home
make_tree() {
    mkdir -p "$HOME/$LEFT/Sama kansio ☀" "$HOME/$RIGHT_DIR/Sama kansio ☀" "$HOME/$LEFT/Vain vasen ü"
    printf 'sama\n' >"$HOME/$LEFT/Sama kansio ☀/yhteinen.txt"
    printf 'sama\n' >"$HOME/$RIGHT_DIR/Sama kansio ☀/yhteinen.txt"
    printf 'vanha\n' >"$HOME/$LEFT/Järvi.txt"
    printf 'uudempi\n' >"$HOME/$RIGHT_DIR/Järvi.txt"
    printf 'vasen\n' >"$HOME/$LEFT/Vain vasen ü/tiedosto.txt"
    printf 'oikea\n' >"$HOME/$RIGHT_DIR/日本語.txt"
    printf 'yksi\nkaksi\nkolme\n' >"$HOME/Teksti 1 ü.txt"
    printf 'yksi\nkaksi ja puoli\nkolme\nneljä\n' >"$HOME/Teksti 2 ü.txt"
    touch -d '2020-01-01 12:00' "$HOME/$LEFT"/*.txt "$HOME/$LEFT"/*/*.txt
    touch -d '2021-01-01 12:00' "$HOME/$RIGHT_DIR"/*.txt "$HOME/$RIGHT_DIR"/*/*.txt
}
make_tree

# The window of a comparison.
COMPARE_TITLE='^Compare Folders and Files$'

# choose_two WID FIRST: in the left side, the row typed and the one below it.
choose_two() {
    local wid="$1"
    click "$wid" 200 520
    focus "$wid"
    xdotool type --delay 40 "$2"
    sleep 0.5
    xdotool key --clearmodifiers shift+Down
    sleep 0.5
}

# compare_from_menu WID: File > Compare by the keyboard; the new window's id.
compare_from_menu() {
    keys "$1" alt+f
    sleep 0.5
    xdotool key --clearmodifiers m
    new_window "$1" "$COMPARE_TITLE"
}

# The page switch is the toolbar's last item: two buttons at its right end.
segment_x() {
    local w
    w="$(window_geometry "$1" | cut -d' ' -f3)"
    if [ "$2" = 0 ]; then echo $((w - 44)); else echo $((w - 18)); fi
}
SEGMENT_Y=20

# red_text FILE: the picture shows red text (the rows that differ) below its
# toolbar.
red_text() {
    [ "$(convert "$1" -crop +0+130 +repage -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 && $3 > 170 && $4 < 90 && $5 < 90 { n++ } END { print n + 0 }')" -gt 30 ]
}
# pink_rows FILE: the picture shows the light red band of differing lines.
pink_rows() {
    [ "$(convert "$1" -crop +0+130 +repage -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 && $3 > 240 && $4 > 200 && $4 < 230 && $5 > 200 && $5 < 230 { n++ } END { print n + 0 }')" -gt 5000 ]
}
# brightness FILE: the picture's mean brightness in per cent.
brightness() { convert "$1" -colorspace gray -format '%[fx:int(mean * 100)]' info:; }

differs() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" -gt 200 ] 2>/dev/null; }

start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
xdotool windowsize "$WID" 1200 700
sleep 0.5
choose_two "$WID" "Alku"
shot "$WID" compare-chosen
CID="$(compare_from_menu "$WID")"
xdotool windowsize "$CID" 1100 680
sleep 1
keys "$CID" Return
shot_until 30 "$CID" compare-folders-light red_text || fail "the folder page shows no differing row"
[ "$(brightness "$ARTIFACTS/compare-folders-light.png")" -gt 70 ] || fail "the light folder page is not light"

# The page switch, clicked: the two-file page, then back.
click "$CID" "$(segment_x "$CID" 1)" "$SEGMENT_Y"
sleep 1
shot "$CID" compare-switch-files
differs "$ARTIFACTS/compare-folders-light.png" "$ARTIFACTS/compare-switch-files.png" ||
    fail "a click on the page switch left the folder page"
click "$CID" "$(segment_x "$CID" 0)" "$SEGMENT_Y"
sleep 1
shot "$CID" compare-switch-back
differs "$ARTIFACTS/compare-switch-files.png" "$ARTIFACTS/compare-switch-back.png" ||
    fail "the second click on the page switch did not come back"
xdotool windowclose "$CID"
wait_for 10 window_gone "$CID" || fail "the comparison window stayed open"

# Two files: the window opens on the two-file page.
choose_two "$WID" "Teksti"
CID="$(compare_from_menu "$WID")"
xdotool windowsize "$CID" 1100 680
sleep 1
keys "$CID" Return
shot_until 30 "$CID" compare-two-files pink_rows || fail "the two-file page shows no differing line"
quit_app "$WID"

# The same folders in a dark colour scheme of the desktop.
mkdir -p "$XDG_CONFIG_HOME"
cat >"$XDG_CONFIG_HOME/kdeglobals" <<'SCHEME'
[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
[Colors:Window]
BackgroundNormal=35,38,41
ForegroundNormal=239,240,241
[Colors:View]
BackgroundNormal=27,30,32
BackgroundAlternate=35,38,41
ForegroundNormal=239,240,241
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=239,240,241
[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
SCHEME
export QT_QPA_PLATFORMTHEME=kde KDE_SESSION_VERSION=5 KDE_FULL_SESSION=true
start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
xdotool windowsize "$WID" 1200 700
sleep 0.5
choose_two "$WID" "Alku"
CID="$(compare_from_menu "$WID")"
xdotool windowsize "$CID" 1100 680
sleep 1
keys "$CID" Return
shot_until 30 "$CID" compare-folders-dark red_text || fail "the dark folder page shows no differing row"
[ "$(brightness "$ARTIFACTS/compare-folders-dark.png")" -lt 30 ] || fail "the dark folder page is not dark"
quit_app "$WID"
echo "PASS"
