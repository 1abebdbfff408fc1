#!/bin/bash
# Journey: a folder of pictures on the left side shows their thumbnails on
# its rows. View > Preview opens the preview drawer at the window's right
# edge; choosing a picture shows it there with its size in pixels. Space
# opens the quick-look window on the chosen picture, and Space closes it.
#
#   bash tests/e2e/preview_drawer.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init preview-drawer "$@"

start_display
fresh_home
mkdir -p "$HOME/Kuvat"
convert -size 640x480 gradient:orange-purple "$HOME/Kuvat/auringonlasku.png"
for colour in red lime blue yellow; do convert -size 300x200 "xc:$colour" "$HOME/Kuvat/$colour.jpg"; done
printf 'muistiinpano' >"$HOME/Kuvat/muistio.txt"

start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
xdotool windowsize "$WID" 1200 700
sleep 0.5
# The left side goes into the pictures' folder.
click "$WID" 80 450
focus "$WID"
xdotool type --delay 40 "Kuvat"
y="$(chosen_row_wait 10 "$WID" 80)" || fail "typing the folder's name did not choose its row"
double_click "$WID" 80 "$y"
sleep 1

# The rows' icons: a red and a blue thumbnail in the left side's icon column.
thumbnails() {
    [ "$(pixels_of "$WID" 0 $((ROW_Y0 - 12)) 60 300 'r > 200 and g < 60 and b < 60')" -gt 20 ] &&
        [ "$(pixels_of "$WID" 0 $((ROW_Y0 - 12)) 60 300 'b > 200 and r < 60 and g < 60')" -gt 20 ]
}
wait_for 20 thumbnails || fail "the pictures' rows show no thumbnails"
shot "$WID" preview-drawer-thumbnails

# View > Preview: after Trace and Both Sides in the View menu.
import -window "$WID" "$WORK/bar.png"
mapfile -t TITLES < <(convert "$WORK/bar.png" -crop "600x14+0+5" -colorspace gray -threshold 45% \
    -scale '600x1!' -threshold 99% txt:- | python3 -c '
import re, sys
dark = []
for line in sys.stdin:
    m = re.match(r"(\d+),0: \(\s*(\d+)", line)
    if m: dark.append(int(m.group(2)) < 50)
runs, start, gap = [], None, 0
for x, d in enumerate(dark + [False] * 9):
    if d:
        if start is None: start = x
        gap, end = 0, x
    elif start is not None:
        gap += 1
        if gap > 7: runs.append((start + end) // 2); start = None
print("\n".join(map(str, runs)))')
[ "${#TITLES[@]}" -ge 3 ] || fail "the menu bar shows ${#TITLES[@]} titles"
focus "$WID"
click "$WID" "${TITLES[2]}" 12
sleep 0.5
menu() { window_beside "$WID" >/dev/null; }
wait_for 10 menu || fail "the View menu did not open"
# The open menu has the keyboard.
xdotool key Down Down Down Return
sleep 1

# The picture, chosen by typing its name, shows in the drawer.
click "$WID" 80 $((ROW_Y0 + 4 * ROW_H))
focus "$WID"
xdotool type --delay 40 "aur"
chosen_row_wait 10 "$WID" 80 >/dev/null || fail "typing the picture's name did not choose its row"
wait_for 15 drawer_picture "$WID" || fail "the preview drawer does not show the chosen picture"
shot "$WID" preview-drawer-picture

# Space: the quick-look window on the picture; Space again closes it.
focus "$WID"
xdotool key --window "$WID" Escape space
wait_for 10 window_beside "$WID" >/dev/null || fail "Space opened no quick-look window"
PANEL="$(window_beside "$WID")"
panel_picture() { [ "$(pixels_of "$PANEL" 0 0 520 440 'r > 100 and g < 60 and b > 100')" -gt 500 ]; }
wait_for 10 panel_picture || fail "the quick-look window does not show the picture"
shot "$PANEL" preview-drawer-quick-look
xdotool key --window "$PANEL" space
wait_for 10 window_gone "$PANEL" || fail "Space did not close the quick-look window"

quit_app "$WID"
echo "PASS"
