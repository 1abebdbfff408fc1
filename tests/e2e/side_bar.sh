#!/bin/bash
# Journey: the side bar, opened from the View menu, lists the places of
# the desktop's bookmarks and marks the one the selected pane shows. A click
# on another place takes the pane there; a file another program then makes
# in that folder shows in the pane without a refresh.
#
#   bash tests/e2e/side_bar.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init side-bar "$@"

start_display
fresh_home
mkdir -p "$HOME/Projects/Alpha" "$XDG_CONFIG_HOME/gtk-3.0"
printf 'notes' >"$HOME/Projects/readme.txt"
# Places above the rows' band first: the home folder's place lies in it.
{
    for place in /usr /var /etc /opt; do echo "file://$place"; done
    echo "file://$HOME Home"
    echo "file://$HOME/Projects Projects"
    echo "file:///tmp Temporary"
} >"$XDG_CONFIG_HOME/gtk-3.0/bookmarks"

start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
xdotool windowsize "$WID" 1200 700
sleep 1
# View > Side Bar: a click on the menu's title (the third dark run of the
# menu bar's strip), then its item from the keyboard.
import -window "$WID" "$WORK/bar.png"
VIEW_X="$(convert "$WORK/bar.png" -crop "600x14+0+5" -colorspace gray -threshold 45% \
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
print(runs[2] if len(runs) > 2 else "")')"
[ -n "$VIEW_X" ] || fail "the View menu's title was not found"
popup() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name '' 2>/dev/null); do
        [ "$id" = "$WID" ] || { echo "$id"; return 0; }
    done
    return 1
}
focus "$WID"
click "$WID" "$VIEW_X" 12
wait_for 10 popup >/dev/null || fail "the View menu did not open"
sleep 0.3
import -window root "$ARTIFACTS/side-bar-view-menu.png"
xdotool key Down Down Down Down Return # Trace, Both Sides, Preview, Side Bar
sleep 1.5
# The selected pane shows the home folder: its place is marked, in grey.
BAR_X=60
# The chosen row's fill is looked for right of the rows' names.
ROW_X=170
# The side bar's add button, the first of the row under its table.
ADD_X=14
ADD_FROM_BOTTOM=12
marked() { side_bar_chosen_row_y "$WID" "$ROW_X" >/dev/null; }
wait_for 15 marked || fail "the side bar marks no place for the pane's folder"
HOME_Y="$(side_bar_chosen_row_y "$WID" "$ROW_X")"

# The first grip of the program's life carries a tip once; its close button
# (the frame's top right corner) takes it away.
TIP_COLOUR='#ffffdc'
tip_box() {
    import -window "$WID" "$WORK/tip.png" 2>/dev/null || return 1
    local box
    box="$(convert "$WORK/tip.png" -fill black +opaque "$TIP_COLOUR" -fill white -opaque "$TIP_COLOUR" \
        -trim -format '%w %h %X %Y' info: 2>/dev/null)" || return 1
    set -- $box
    [ "$1" -gt 150 ] && [ "$2" -gt 20 ] || return 1
    echo "$1 $2 ${3#+} ${4#+}"
}
wait_for 10 tip_box >/dev/null || fail "no tip beside the side bar's grip"
shot "$WID" side-bar-open
read -r TIP_W TIP_H TIP_X TIP_Y <<<"$(tip_box)"
click "$WID" $((TIP_X + TIP_W - 12)) $((TIP_Y + 12))
tip_gone() { ! tip_box >/dev/null; }
wait_for 5 tip_gone || fail "the tip's close button left it open"

# The next place down (the rows are 21 points tall, 3 apart): the pane goes
# there and the side bar follows.
click "$WID" "$BAR_X" $((HOME_Y + 24))
moved() { [ "$(side_bar_chosen_row_y "$WID" "$ROW_X" 2>/dev/null || echo 0)" -gt $((HOME_Y + 10)) ]; }
wait_for 10 moved || fail "a click on the Projects place did not take the pane there"

# Another program writes a file into the folder: the pane lists it by itself.
sleep 1
printf 'arrived' >"$HOME/Projects/zq-arrived.txt"
sleep 3.5
# The click left the keyboard with the pane: typing chooses the new row. A
# person who finds no row yet types the name again once the typed search
# has lapsed.
NAME_X=$(($(window_geometry "$WID" | cut -d' ' -f3) - 400))
arrived() {
    focus "$WID"
    xdotool type --delay 60 "zq"
    sleep 0.5
    chosen_row_y "$WID" "$NAME_X" >/dev/null || { sleep 1.5; return 1; }
}
wait_for 15 arrived || fail "the new file did not show in the pane"
shot "$WID" side-bar-arrived

named() { xdotool search --all --onlyvisible --pid "$APP_PID" --name "$1" 2>/dev/null | head -n1; }
has_named() { [ -n "$(named "$1")" ]; }
# The side bar's add button names the pane's folder; the new favourite heads
# the bar, under the program's own section, and is the marked row.
click "$WID" "$ADD_X" "$(($(window_geometry "$WID" | cut -d' ' -f4) - ADD_FROM_BOTTOM))"
wait_for 20 has_named '^New Favorite$' || fail "the add button opened no naming sheet"
SHEET="$(named '^New Favorite$')"
# The folder's own name is proposed; OK takes it.
keys "$SHEET" Return
favourite_first() {
    /usr/bin/python3 - "$(PREFS_FILE)" "$HOME/Projects" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    favors = plistlib.load(f).get("LocalFavors", [])
sys.exit(0 if favors and favors[0] == {"Name": "Projects", "PathN": sys.argv[2]} else 1)
PY
}
wait_for 10 favourite_first || fail "the favourite was not stored"
# The bar's rows start above the panes' band: its second row is looked for there.
on_top() {
    local y
    y="$(side_bar_chosen_row_y "$WID" "$ROW_X" 62 2>/dev/null)" || return 1
    [ "$y" -gt 80 ] && [ "$y" -lt 110 ]
}
wait_for 10 on_top || fail "the new favourite is not the side bar's marked first row"
shot "$WID" side-bar-favourite
quit_app "$WID"
