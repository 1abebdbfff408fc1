#!/bin/bash
# The real program under Xvfb, driven through its menu bar with the mouse: a
# click on a menu's title opens it, a click on an item runs it. View > Trace
# opens the trace drawer (and the item is checked when View opens again),
# Window > Transfers shows the transfer manager, Go > Go to Folder, Computer
# and Home move the sides, File > Quit ends the program cleanly.
#
#   bash tests/e2e/menu_bar.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init menu-bar "$@"

start_display
fresh_home
start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
shot "$WID" menu-bar-window

# The centres of the menu titles, left to right, read off the menu bar's
# picture: runs of dark text columns in its strip.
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
[ "${#TITLES[@]}" -ge 7 ] || fail "the menu bar shows ${#TITLES[@]} titles, not 7: ${TITLES[*]}"
echo "menu titles at x: ${TITLES[*]}"

# The open menu: the program's visible window that is no connection or
# transfer window.
popup() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name '' 2>/dev/null); do
        [ "$id" = "$WID" ] && continue
        [[ "$(window_title "$id")" == "Transfer Manager" ]] && continue
        echo "$id"
        return 0
    done
    return 1
}
# open_menu INDEX: a click on the title; the menu's window id.
open_menu() {
    focus "$WID"
    click "$WID" "${TITLES[$1]}" 12
    wait_for 10 popup >/dev/null || fail "menu $1 did not open"
    popup
}
# choose MENU first|last: a click on the open menu's first or last item.
choose() {
    local menu="$1" where="$2" X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$menu")"
    if [ "$where" = first ]; then
        xdotool mousemove $((X + 40)) $((Y + 12)) click 1
    else
        xdotool mousemove $((X + 40)) $((Y + HEIGHT - 12)) click 1
    fi
    wait_for 10 window_gone "$menu" || fail "the menu stayed open"
}

# View > Trace: the trace drawer opens along the bottom of the window.
before="$(window_geometry "$WID")"
VIEW="$(open_menu 2)"
sleep 0.3
import -window root "$ARTIFACTS/menu-bar-view.png"
echo "screenshot: $ARTIFACTS/menu-bar-view.png"
choose "$VIEW" first
grown() { [ "$(window_geometry "$WID")" != "$before" ]; }
wait_for 10 grown || fail "View > Trace opened no drawer (the window stayed at $before)"
shot "$WID" menu-bar-trace-drawer
VIEW="$(open_menu 2)"
sleep 0.3
import -window root "$ARTIFACTS/menu-bar-view-checked.png"
echo "screenshot: $ARTIFACTS/menu-bar-view-checked.png"
xdotool key Escape
wait_for 10 window_gone "$VIEW" || fail "Escape left the View menu open"

# Window > Transfers shows the transfer manager.
WINDOW="$(open_menu 5)"
sleep 0.3
import -window root "$ARTIFACTS/menu-bar-window-menu.png"
echo "screenshot: $ARTIFACTS/menu-bar-window-menu.png"
choose "$WINDOW" first
TID="$(app_window '^Transfer Manager$')"
shot "$TID" menu-bar-transfer-manager

# pick MENU FRACTION: a click on the open menu's item at that share of its
# height (per mille), as a hand picks an item it sees.
pick() {
    local menu="$1" at="$2" X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$menu")"
    xdotool mousemove $((X + 40)) $((Y + HEIGHT * at / 1000)) click 1
    wait_for 10 window_gone "$menu" || fail "the menu stayed open"
}
# Where the Go menu's items sit: Back, Forward, Enclosing Folder, a line,
# Computer, Home, five places, a line, Go to Folder.
GO_COMPUTER=318
GO_HOME=408

# Go > Go to Folder on the right side: a folder beyond ASCII, typed.
TARGET="$WORK/kohde ä"
mkdir -p "$TARGET"
RIGHT="$(right_side_x "$WID")"
click "$WID" $((RIGHT + 100)) 450
GO="$(open_menu 3)"
sleep 0.3
import -window root "$ARTIFACTS/menu-bar-go.png"
echo "screenshot: $ARTIFACTS/menu-bar-go.png"
choose "$GO" last
wait_for 10 popup >/dev/null || fail "Go > Go to Folder opened no sheet"
SHEET="$(popup)"
keys "$SHEET" ctrl+a
type_text "$SHEET" "$TARGET"
shot "$SHEET" menu-bar-go-to-folder-sheet
keys "$SHEET" Return
wait_for 10 window_gone "$SHEET" || fail "Return left the Go to Folder sheet open"

# Go > Computer on the left side shows the volumes, Go > Home the home folder
# again. Each side shows its folder when its file, chosen by typing its name,
# is renamed there with F2.
touch "$HOME/Koti ä.txt" "$TARGET/Kohde.txt"
click "$WID" 150 450
pick "$(open_menu 3)" "$GO_COMPUTER"
sleep 1
shot "$WID" menu-bar-go-computer
pick "$(open_menu 3)" "$GO_HOME"
sleep 1
shot "$WID" menu-bar-go-home
# rename_typed X TYPED NEW: on the side at X, the row found by typing, renamed.
rename_typed() {
    click "$WID" "$1" 450
    type_text "$WID" "$2"
    rename_key "$WID" "$1"
    keys "$WID" ctrl+a
    type_text "$WID" "$3"
    keys "$WID" Return
}
rename_typed 150 Koti "Kotona ö.txt"
wait_for 20 test -f "$HOME/Kotona ö.txt" ||
    fail "Go > Home did not show the home folder on the left: $(ls "$HOME" | tr '\n' ' ')"
rename_typed $((RIGHT + 100)) Kohde "Perillä.txt"
wait_for 20 test -f "$TARGET/Perillä.txt" ||
    fail "Go to Folder did not show $TARGET on the right: $(ls "$TARGET" | tr '\n' ' ')"
shot "$WID" menu-bar-go-renamed

# File > Quit ends the program with status 0.
FILE="$(open_menu 0)"
choose "$FILE" last
wait_for 30 not_running "$APP_PID" || fail "File > Quit did not end the program"
status=0
wait "$APP_PID" || status=$?
APP_PID=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "PASS"
