#!/bin/bash
# Journey: the toolbar as the person arranges it. A quick connection to a
# vsftpd on loopback puts its server into the address book; the toolbar's
# context menu opens Customize Toolbar, where New Folder and that server's
# button are added. After a restart both are still in the toolbar (the
# user defaults keep the list, the picture shows them).
#
#   bash tests/e2e/toolbar_customize.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init toolbar-customize "$@"
need_peers vsftpd

start_vsftpd
server_file "$FTP_ROOT" "merkki.txt"
start_display
fresh_home

named() { xdotool search --all --onlyvisible --pid "$APP_PID" --name "$1" 2>/dev/null | head -n1; }
has_named() { [ -n "$(named "$1")" ]; }
logins() { grep -c '"230 Login successful."' "$FTP_LOG" 2>/dev/null || true; }
logged_in() { [ "$(logins)" -ge "$1" ]; }
# The toolbar's items as the user defaults keep them, one a line.
items() {
    /usr/bin/python3 -c 'import plistlib, sys
for i in plistlib.load(open(sys.argv[1], "rb")).get("mokttoolbar4", []): print(i)' "$(PREFS_FILE)" 2>/dev/null
}
kept() { items | grep -qxF -- "-*MFNFol^" && items | grep -qv -- '^-\*M\|space\|separator'; }

start_app
WID="$(app_window '^Tarvo FTP')"

# Quick connect: the server lands in the address book.
open_sheet() {
    local deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ]; do
        keys "$WID" ctrl+k
        wait_for 8 has_named '^Quick Connect$' && return 0
    done
    return 1
}
open_sheet || fail "the quick-connect sheet did not open"
SHEET="$(named '^Quick Connect$')"
focus "$SHEET"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "127.0.0.1:$FTP_PORT"
xdotool key Tab Tab Tab
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$TARVO_TEST_USER"
xdotool key Tab
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$TARVO_TEST_PASSWORD"
xdotool key Return
wait_for 30 logged_in 1 || fail "quick connect did not log in"

# The toolbar's context menu (a right click on its free space), then its one item.
customize() {
    local w
    w="$(xdotool getwindowgeometry --shell "$WID" | sed -n 's/^WIDTH=//p')"
    click "$WID" $((w / 2)) 44 3
    sleep 0.5
    xdotool key Down Return
    wait_for 8 has_named '^Customize Toolbar$'
}
customize || { shot "$WID" toolbar-customize-menu; fail "Customize Toolbar did not open"; }
DLG="$(named '^Customize Toolbar$')"
shot "$DLG" toolbar-customize-dialog
# add NAME: the item typed in the list of items, taken with Return.
add() {
    focus "$DLG"
    xdotool type --delay 30 "$1"
    xdotool key Return
    sleep 0.3
}
add "New Folder"
add "127.0.0.1"
shot "$DLG" toolbar-customize-added
keys "$DLG" alt+o
wait_for 10 test -z "$(named '^Customize Toolbar$')" || fail "the dialog did not close"
wait_for 10 kept || fail "the chosen items were not kept: $(items | tr '\n' ' ')"
shot "$WID" toolbar-customize-before-restart
quit_app "$WID"

# After a restart: the same items.
start_app
WID="$(app_window '^Tarvo FTP')"
kept || fail "the items were lost at the restart: $(items | tr '\n' ' ')"
shot "$WID" toolbar-customize-after-restart
quit_app "$WID"
echo "PASS"
