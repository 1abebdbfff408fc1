#!/bin/bash
# Journey: a remote tab comes back after a restart. Quick Connect opens a
# session to a vsftpd on loopback (its password saved in the private file),
# and a double click enters the folder "Kesä kansio". Quitting and starting
# again brings the window back with that tab connected in that folder, and
# a right click on a row that is not chosen chooses it.
#
#   bash tests/e2e/remote_tab_restart.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init remote-tab-restart "$@"
need_peers vsftpd

start_vsftpd
server_file "$FTP_ROOT" "Kesä kansio/päivä.txt"
server_file "$FTP_ROOT" "Kesä kansio/yö.txt"
start_display
fresh_home

logins() { grep -c '"230 Login successful."' "$FTP_LOG" 2>/dev/null || true; }
logged_in() { [ "$(logins)" -ge "$1" ]; }
# entered N: the server was asked N times to enter the folder.
entries() { grep -c '"CWD .*Kes' "$FTP_LOG" 2>/dev/null || true; }
entered() { [ "$(entries)" -ge "$1" ]; }

start_app
WID="$(app_window '^Tarvo FTP \([0-9]+\)$')"
quick_connect_open "$WID" || fail "the quick-connect sheet did not open"
SHEET="$(quick_connect_sheet)"
quick_connect_fill remote-tab-restart-sheet
save_password_in_file "$WID" "$SHEET"
wait_for 30 logged_in 1 || fail "quick connect did not log in"
RIGHT=$(($(right_side_x "$WID") + 120))
# The server's root holds the one folder: its row is the first.
double_click "$WID" "$RIGHT" "$ROW_Y0"
wait_for 20 entered 1 || fail "the double click did not enter the folder"
shot "$WID" remote-tab-restart-before
quit_app "$WID"

start_app
WID="$(app_window '^(Tarvo FTP|FTP: )')"
wait_for 30 logged_in 2 || fail "the restored tab did not connect again"
wait_for 20 entered 2 || fail "the restored tab did not come back in its folder"
RIGHT=$(($(right_side_x "$WID") + 120))
# päivä.txt is chosen; a right click on yö.txt below it chooses that row.
click "$WID" "$RIGHT" "$ROW_Y0"
FIRST="$(chosen_row_wait 10 "$WID" "$RIGHT")" || fail "a click chose no row"
click "$WID" "$RIGHT" $((FIRST + ROW_H)) 3
menu_open() { window_beside "$WID" >/dev/null; }
wait_for 10 menu_open || fail "no context menu opened"
MENU="$(window_beside "$WID")"
# second_chosen: the chosen row is the one below the first.
second_chosen() {
    local y
    y="$(chosen_row_y "$WID" "$RIGHT")" || return 1
    [ "$y" -ge $((FIRST + ROW_H / 2)) ] && [ "$y" -le $((FIRST + ROW_H * 3 / 2)) ]
}
wait_for 10 second_chosen || fail "the right click left the chosen row at $(chosen_row_y "$WID" "$RIGHT")"
shot root remote-tab-restart-after
xdotool key Escape
wait_for 10 window_gone "$MENU" || fail "the context menu stayed open"
quit_app "$WID"
echo "PASS"
