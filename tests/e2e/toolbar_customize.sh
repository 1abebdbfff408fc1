#!/bin/bash
# Journey: the toolbar chosen by hand. A server named beyond ASCII is made
# in the address book's editor (its password kept in the private file); a
# right click on the toolbar opens "Customize Toolbar…", where the mouse
# adds that server's button and New Folder to the items, and Return in the
# list adds a space without closing the dialog. The user defaults keep the
# items; after the program quit and started anew they are on the toolbar
# again: New Folder makes a folder in the selected pane's folder and the
# server's button connects that pane to the server.
#
#   bash tests/e2e/toolbar_customize.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init toolbar-customize "$@"
need_peers vsftpd

start_vsftpd
server_file "$FTP_ROOT" "Pöytä/muistio.txt"
start_display
fresh_home
prefs ABinWindow

logins() { grep -c '"230 Login successful."' "$FTP_LOG" 2>/dev/null || true; }
logged_in() { [ "$(logins)" -ge "$1" ]; }
named() { xdotool search --all --onlyvisible --pid "$APP_PID" --name "$1" 2>/dev/null | head -n1; }
has_named() { [ -n "$(named "$1")" ]; }

start_app
WID="$(app_window '^Tarvo FTP')"

# A server of the person's own, made in the address book's editor.
open_with() {
    local deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ]; do
        keys "$WID" "$1"
        wait_for 8 has_named "$2" && return 0
    done
    return 1
}
open_with ctrl+b '^Address Book$' || fail "the address book did not open"
AB="$(named '^Address Book$')"
xdotool windowsize "$AB" 820 520
xdotool windowmove "$AB" 60 60
sleep 0.5
focus "$AB"
whole_address_book_add_server "$AB" "Järvi FTP" "127.0.0.1:$FTP_PORT"
save_password_in_file "$WID" "$AB"
STORE="$(DATA_DIR)/Bookmark"
has_entry() { sqlite3 "$STORE" "SELECT count(*) FROM TreeNode WHERE kind = 1 AND name = 'Järvi FTP'" 2>/dev/null | grep -q '^1$'; }
wait_for 10 has_entry || fail "the editor did not store the server"
shot "$AB" toolbar-customize-address-book
keys "$AB" alt+F4
wait_for 10 window_gone "$AB" || fail "the address book stayed open"

# The customising dialog, from the toolbar's context menu: a right click on
# the toolbar's empty middle, then a click on the menu's one item.
TOOLBAR_Y=50
dialog() { named '^Customize Toolbar$'; }
has_dialog() { [ -n "$(dialog)" ]; }
menu() { window_beside "$WID"; }
open_dialog() {
    local deadline=$((SECONDS + 30)) m X Y WIDTH HEIGHT SCREEN WINDOW
    while [ "$SECONDS" -lt "$deadline" ]; do
        click "$WID" 500 "$TOOLBAR_Y" 3
        if wait_for 5 menu >/dev/null; then
            m="$(menu)"
            eval "$(xdotool getwindowgeometry --shell "$m")"
            xdotool mousemove $((X + 30)) $((Y + HEIGHT / 2)) click 1
            wait_for 10 has_dialog && return 0
        fi
    done
    return 1
}
open_dialog || fail "the customising dialog did not open"
DLG="$(dialog)"
focus "$DLG"
xdotool windowsize "$DLG" 640 520
sleep 1
has_dialog || fail "the customising dialog closed when it took the focus"
shot "$DLG" toolbar-customize-dialog
# The allowed items in their order, a row each: the server follows the
# table's 19 items; New Folder is the third, Space the 21st.
ROW0=38
ROWH=14
row_y() { echo $((ROW0 + $1 * ROWH)); }
click "$DLG" 60 "$(row_y 19)"
click "$DLG" 319 41
click "$DLG" 60 "$(row_y 2)"
click "$DLG" 319 41
# Return in the list adds the chosen item too, and the dialog stays.
click "$DLG" 60 "$(row_y 21)"
xdotool key Return
sleep 0.5
has_dialog || fail "Return in the list of items closed the dialog"
shot "$DLG" toolbar-customize-chosen
click "$DLG" 503 496
wait_for 10 window_gone "$DLG" || fail "OK left the customising dialog open"

# The toolbar's items as the user defaults keep them, one a line: the
# defaults, then the server (its address-book address), New Folder, Space.
items() {
    python3 -c 'import plistlib, sys
for i in plistlib.load(open(sys.argv[1], "rb")).get("mokttoolbar4", []): print(i)' "$(PREFS_FILE)" 2>/dev/null
}
kept() { items | tail -n3 | tr '\n' ' ' | grep -qE -- '^[^-][^ ]* -\*MFNFol\^ space $'; }
wait_for 10 kept || fail "the chosen items were not kept: $(items | tr '\n' ' ')"
shot "$WID" toolbar-customize-customised
quit_app "$WID"

# After a restart: the same items, and the two buttons work.
start_app
WID="$(app_window '^Tarvo FTP')"
kept || fail "the items were lost at the restart: $(items | tr '\n' ' ')"
shot "$WID" toolbar-customize-restarted
# From the right: the lock, the space, New Folder, the server's button.
W="$(window_geometry "$WID" | cut -d' ' -f3)"
TOOLBAR_BUTTON_Y=38
folders() { find "$HOME" -mindepth 1 -maxdepth 1 -type d ! -name '.*' | wc -l; }
click "$WID" $((W - 71)) "$TOOLBAR_BUTTON_Y"
wait_for 10 test "$(folders)" -eq 1 || fail "the New Folder button made no folder in $HOME"
xdotool key Return
shot "$WID" toolbar-customize-new-folder
click "$WID" $((W - 108)) "$TOOLBAR_BUTTON_Y"
wait_for 30 logged_in 1 || fail "the server's button did not connect"
wait_for 20 has_window '^FTP: ' || fail "the window never named the server"
shot "$WID" toolbar-customize-server-button
quit_app "$WID"
echo "PASS"
