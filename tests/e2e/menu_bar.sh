#!/bin/bash
# The real program under Xvfb, driven through its menu bar with the mouse: a
# click on a menu's title opens it, a click on an item runs it. View > Trace
# opens the trace drawer (and the item is checked when View opens again),
# Window > Transfers shows the transfer manager, File > Quit ends the program
# cleanly.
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

# Go shows its places; File > Quit ends the program with status 0.
GO="$(open_menu 3)"
sleep 0.3
import -window root "$ARTIFACTS/menu-bar-go.png"
echo "screenshot: $ARTIFACTS/menu-bar-go.png"
xdotool key Escape
wait_for 10 window_gone "$GO" || fail "Escape left the Go menu open"
FILE="$(open_menu 0)"
choose "$FILE" last
wait_for 30 not_running "$APP_PID" || fail "File > Quit did not end the program"
status=0
wait "$APP_PID" || status=$?
APP_PID=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "PASS"
