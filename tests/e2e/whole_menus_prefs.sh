#!/bin/bash
# Journey: a window connected to a loopback FTP server whose names go beyond
# ASCII; each menu of the menu bar opened with the mouse over the local side
# and over the server's side (a picture of each). Then one preference changed
# with the mouse in every pane of the preferences window and the queue's
# parallel tasks raised in the transfer manager; the program quits and
# starts again: the changes are still there and show in the windows (the
# hidden file listed, the right side's permissions column, the tasks'
# stepper).
#
#   bash tests/e2e/whole_menus_prefs.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init whole-menus-prefs "$@"
need_peers vsftpd

start_vsftpd
server_file "$FTP_ROOT" "Kansio ☀/sisältö ü.txt"
server_file "$FTP_ROOT" "日本語.txt"
start_display
fresh_home
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"
prefs_value() {
    /usr/bin/python3 - "$(PREFS_FILE)" "$1" <<'PY'
import plistlib, sys
try:
    with open(sys.argv[1], "rb") as f:
        store = plistlib.load(f)
except (OSError, plistlib.InvalidFileException):
    sys.exit(0)
for part in sys.argv[2].split("/"):
    store = store.get(part) if isinstance(store, dict) else None
print("" if store is None else int(store) if isinstance(store, bool) else store)
PY
}
touch "$HOME/.piilo-Ünïcødé" "$HOME/Näkyvä ö.txt"
mkdir -p "$(dirname "$(PREFS_FILE)")"
cat >"$(PREFS_FILE)" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>Prefs</key><dict><key>ShowHidden</key><integer>0</integer></dict></dict></plist>
PLIST
# flat_prefs: every value of the store, one "path=value" a line.
flat_prefs() {
    /usr/bin/python3 - "$(PREFS_FILE)" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    store = plistlib.load(f)
def walk(prefix, value):
    if isinstance(value, dict):
        for k, v in value.items(): walk(prefix + k + "/", v)
    else:
        print("%s=%r" % (prefix[:-1], value))
walk("", store)
PY
}

logged_in() { [ "$(grep -c '"230 Login successful."' "$FTP_LOG" 2>/dev/null || true)" -ge "$1" ]; }
start_app "ftp://$TARVO_TEST_USER@127.0.0.1:$FTP_PORT/"
WID="$(app_window '^(Tarvo FTP|FTP: )')"
wait_for 30 logged_in 1 || fail "the window did not log in"
xdotool windowsize "$WID" 1200 700
sleep 1
RIGHT="$(right_side_x "$WID")"
shot "$WID" whole-menus-window
mapfile -t TITLES < <(menu_titles "$WID")
[ "${#TITLES[@]}" -eq 7 ] || fail "the menu bar shows ${#TITLES[@]} titles, not 7: ${TITLES[*]}"
NAMES=(file edit view go commands window help)

# Every menu over each side: the side clicked, the title clicked, a picture.
for side in local remote; do
    if [ "$side" = local ]; then click "$WID" 150 450; else click "$WID" $((RIGHT + 150)) 450; fi
    for i in 0 1 2 3 4 5 6; do
        focus "$WID"
        click "$WID" "${TITLES[$i]}" 12
        wait_for 10 open_popup "$WID" >/dev/null || fail "menu ${NAMES[$i]} did not open over the $side side"
        MENU="$(open_popup "$WID")"
        sleep 0.3
        screen_shot "$WID" "whole-menus-$side-${NAMES[$i]}"
        xdotool key Escape
        wait_for 10 window_gone "$MENU" || fail "Escape left menu ${NAMES[$i]} open"
    done
done

# Edit > Preferences, each pane through its button in the row on top.
keys "$WID" alt+e
sleep 0.5
xdotool key Up Return
PID="$(app_window '^General$')"
import -window "$PID" "$WORK/prefs.png"
read -r _ _ PW _ <<<"$(window_geometry "$PID")"
mapfile -t BUTTONS < <(label_centres "$WORK/prefs.png" 0 44 "$PW" 22 9)
[ "${#BUTTONS[@]}" -eq 8 ] || fail "the button row shows ${#BUTTONS[@]} labels, not 8: ${BUTTONS[*]}"
TITLES_P=("General" "Browser" "FTP" "Transfers" "Actions" "Queue" "Notifications" "SSH Keys and Sharing")
titled() { [ "$(window_title "$PID")" = "$1" ]; }
# What each pane changes: a click on a box (X Y), or a field's new text
# (X Y TEXT).
CHANGES=(
    "342 237"        # General: keep a history log
    "39 209"         # Browser: show hidden files
    "39 227"         # FTP: resolve links on servers
    "39 183"         # Transfers: follow links on servers
    "39 319"         # Actions: Return opens the selection
    "39 357"         # Queue: keep folders apart
    "185 131 3"      # Notifications: transfers at once
    "191 442 3824"   # SSH keys and sharing: the address book's port (below "Publish")
)
flat_prefs >"$WORK/prefs-before.txt"
for pane in 0 1 2 3 4 5 6 7; do
    click "$PID" "${BUTTONS[$pane]}" 30
    wait_for 10 titled "${TITLES_P[$pane]}" || fail "pane $pane did not open: $(window_title "$PID")"
    sleep 0.4
    shot "$PID" "whole-menus-pane-$pane"
    read -r x y text <<<"${CHANGES[$pane]}"
    if [ -n "$text" ]; then
        triple_click() { xdotool mousemove --window "$PID" "$x" "$y" click --repeat 3 --delay 80 1; }
        triple_click
        keys "$PID" ctrl+a
        type_text "$PID" "$text"
        keys "$PID" Tab
    else
        click "$PID" "$x" "$y"
    fi
    sleep 0.3
    shot "$PID" "whole-menus-pane-$pane-changed"
done
# The right side's permissions column, in the browser pane (its first
# group of columns, along the window's right edge).
click "$PID" "${BUTTONS[1]}" 30
wait_for 10 titled Browser || fail "the browser pane did not open again"
sleep 0.4
click "$PID" $((PW - 150)) 317
sleep 0.3
shot "$PID" whole-menus-browser-columns
keys "$PID" Escape
wait_for 10 window_gone "$PID" || fail "Escape left the preferences open"
sleep 1
# The stored values, each as the pane left it.
EXPECTED=(historyLog=True Prefs/ShowHidden=1 Prefs/ResolveLinks44=1 Prefs/FollowLinks=1
    retSelect=True mtmDontGroupFolders=False Prefs/NumOfTMAuto6=3 Prefs/PABPort=3824 Prefs/ColAttr=1)
stored_all() {
    local line
    flat_prefs >"$WORK/prefs-now.txt" || return 1
    for line in "${EXPECTED[@]}"; do grep -qxF "$line" "$WORK/prefs-now.txt" || { echo "$line"; return 1; }; done
}
wait_for 10 stored_all >/dev/null || fail "the store lacks $(stored_all)"

# The queue's parallel tasks: Window > Transfers, the stepper (showing the 3
# chosen in the preferences, the same number) raised to 6.
focus "$WID"
click "$WID" "${TITLES[5]}" 12
wait_for 10 open_popup "$WID" >/dev/null || fail "the Window menu did not open"
MENU="$(open_popup "$WID")"
xdotool mousemove --window "$MENU" 40 12 click 1
TID="$(new_window "$WID" '^Transfer Manager$')"
sleep 0.5
shot "$TID" whole-menus-transfers
# The stepper's up arrow, near the window's top right corner, clicked three
# times: from 3 to 6.
read -r _ _ TW _ <<<"$(window_geometry "$TID")"
xdotool mousemove --window "$TID" $((TW - 116)) 14 click --repeat 3 --delay 300 1
tasks_stored() { grep -qxF "mtmTasks=6" <(flat_prefs); }
sleep 0.5
shot "$TID" whole-menus-transfers-6
quit_app "$WID"
tasks_stored || fail "the transfer manager did not store 6 parallel tasks"
EXPECTED=("${EXPECTED[@]/#Prefs\/NumOfTMAuto6=3/Prefs/NumOfTMAuto6=6}")

# Started again: the store kept every change, and the windows show them.
start_app "ftp://$TARVO_TEST_USER@127.0.0.1:$FTP_PORT/"
WID="$(app_window '^(Tarvo FTP|FTP: )')"
wait_for 30 logged_in 2 || fail "the window did not log in again"
xdotool windowsize "$WID" 1200 700
sleep 1
stored_all >/dev/null || fail "after the restart the store lacks $(stored_all)"
tasks_stored || fail "after the restart the store lost the parallel tasks"
shot "$WID" whole-menus-restarted
# The right side's column titles: a permissions column more than before.
titles_strip() { convert "$1" -crop "598x20+$((RIGHT + 2))+119" +repage "$2"; }
titles_strip "$ARTIFACTS/whole-menus-window.png" "$WORK/titles-before.png"
titles_strip "$ARTIFACTS/whole-menus-restarted.png" "$WORK/titles-after.png"
[ "$(compare -metric AE "$WORK/titles-before.png" "$WORK/titles-after.png" null: 2>&1 | cut -d' ' -f1)" -gt 100 ] 2>/dev/null ||
    fail "the right side's column titles did not change"
# The hidden file is listed: typed, it is chosen and renamed.
click "$WID" 150 450
type_text "$WID" ".piilo"
rename_key "$WID" 150
keys "$WID" ctrl+a
type_text "$WID" ".löydetty-Ünïcødé"
keys "$WID" Return
wait_for 20 test -f "$HOME/.löydetty-Ünïcødé" ||
    fail "the left side does not list the hidden file: $(ls -A "$HOME" | tr '\n' ' ')"
shot "$WID" whole-menus-hidden-listed
# The transfer manager shows the seven tasks.
focus "$WID"
click "$WID" "${TITLES[5]}" 12
wait_for 10 open_popup "$WID" >/dev/null || fail "the Window menu did not open again"
MENU="$(open_popup "$WID")"
xdotool mousemove --window "$MENU" 40 12 click 1
TID="$(new_window "$WID" '^Transfer Manager$')"
sleep 0.5
shot "$TID" whole-menus-transfers-restarted
quit_app "$WID"
echo "PASS"
