#!/bin/bash
# Journey: a right click on a row of the server's side and on a row of the
# local side opens the panes' context menu (each side's own items, looked at
# on the pictures); Escape closes it and leaves the chosen rows as they were.
# The preference "pathBarStylePopup" shows the path bars as pop-ups.
#
#   bash tests/e2e/context_menu.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init context-menu "$@"
need_peers vsftpd
start_vsftpd
server_file "$FTP_ROOT" "remote-a.txt"
server_file "$FTP_ROOT" "remote-b.txt"
start_display
fresh_home
echo "local" >"$HOME/local-a.txt"
echo "local" >"$HOME/local-b.txt"
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"
prefs pathBarStylePopup

start_app "ftp://$TARVO_TEST_USER@127.0.0.1:$FTP_PORT/"
WID="$(app_window '^(Tarvo FTP|FTP: )')"
listed() { grep -q '"226 Directory send OK."' "$FTP_LOG" 2>/dev/null; }
wait_for 30 listed || fail "the server's folder was never listed"
RIGHT="$(right_side_x "$WID")"
shot "$WID" context-menu-popup-pathbars

# The open menu: the program's visible window that is no connection window.
popup() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name '' 2>/dev/null); do
        [ "$id" = "$WID" ] && continue
        echo "$id"
        return 0
    done
    return 1
}
select_by_name() {
    click "$WID" "$1" 450
    focus "$WID"
    xdotool type --delay 30 "$2"
}
# right_click_row X NAME SHOT: the row is chosen by its name, a right click
# on it opens the menu, its picture is taken with the window's, and Escape
# closes it; the row stays chosen.
right_click_row() {
    local x="$1" y menu
    select_by_name "$x" "$2"
    y="$(chosen_row_wait 10 "$WID" "$x")" || fail "no row of $2 was chosen"
    click "$WID" "$x" "$y" 3
    wait_for 10 popup >/dev/null || fail "no context menu opened on $2"
    menu="$(popup)"
    sleep 0.3
    shot root "$3"
    xdotool key Escape
    wait_for 10 window_gone "$menu" || fail "the context menu of $2 stayed open"
    [ "$(chosen_row_y "$WID" "$x")" = "$y" ] || fail "the right click on $2 changed the chosen row"
}

right_click_row $((RIGHT + 100)) "remote-b" context-menu-remote
right_click_row 100 "local-b" context-menu-local
# Once more on the server's side after the local one: its menu again.
right_click_row $((RIGHT + 100)) "remote-a" context-menu-remote-again
quit_app "$WID"
echo "PASS"
