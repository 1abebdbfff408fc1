#!/bin/bash
# Journey: Get Info from the window's File menu (its shortcut Ctrl+I) on a
# local folder named beyond ASCII, whose sizes are counted while the window
# shows, and on a remote file of an FTP server, whose size comes from the
# listing. Each window is a tool window of its own beside the connection
# window, titled by the item's name.
#
#   bash tests/e2e/get_info.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init get-info "$@"
need_peers vsftpd

FOLDER="Lähde ☀"
REMOTE="Sauna_järvi_01.jpg"
export FTP_UTF8=YES
start_vsftpd
server_file "$FTP_ROOT" "$REMOTE" 4096
server_file "$FTP_ROOT" "Ünïcødé kansio/kuva ☀.txt"
chown -R "$TARVO_TEST_USER" "$FTP_ROOT"
chmod 644 "$FTP_ROOT/$REMOTE"
start_display
fresh_home
mkdir -p "$HOME/$FOLDER/Alikansio ü"
printf 'järvi' >"$HOME/$FOLDER/Järvi_01.txt"
printf 'sauna' >"$HOME/$FOLDER/Sauna ☀.txt"
printf '日本語' >"$HOME/$FOLDER/日本語.txt"
head -c 300000 /dev/urandom >"$HOME/$FOLDER/Alikansio ü/kuva.bin"
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"

start_app "ftp://$TARVO_TEST_USER@127.0.0.1:$FTP_PORT/"
WID="$(app_window '^(Tarvo FTP|FTP: )')"
titled() { window_title "$WID" | grep -q '^FTP: '; }
wait_for 30 titled || fail "the window never named the server: $(window_title "$WID")"
xdotool windowmove "$WID" 0 0 windowsize "$WID" 1200 700
sleep 2
RIGHT="$(right_side_x "$WID")"

# The local folder: chosen on the left by typing its first letter.
click "$WID" 80 450
focus "$WID"
xdotool type --delay 40 "L"
chosen() { chosen_row_y "$WID" 80 >/dev/null; }
wait_for 10 chosen || fail "typing the folder's first letter did not choose its row"
keys "$WID" ctrl+i
LOCAL="$(new_window "$WID" "^$FOLDER\$")"
sleep 2 # two polls of the counter
shot "$LOCAL" get-info-local-folder
keys "$LOCAL" alt+F4
wait_for 10 window_gone "$LOCAL" || fail "the local Get Info window stayed open"

# Every row of the left side at once: one window for them all, counted too.
click "$WID" 80 450
focus "$WID"
xdotool type --delay 40 "L"
y="$(chosen_row_wait 10 "$WID" 80)" || fail "typing the folder's first letter did not choose its row"
double_click "$WID" 80 "$y"
sleep 1
focus "$WID"
xdotool key ctrl+a
sleep 0.5
keys "$WID" ctrl+i
SEVERAL="$(new_window "$WID" '^Info of several items$')"
sleep 2
shot "$SEVERAL" get-info-several-local
keys "$SEVERAL" alt+F4
wait_for 10 window_gone "$SEVERAL" || fail "the Get Info window of several items stayed open"

# The remote file: the second row of the right side (folders first).
click "$WID" $((RIGHT + 100)) $((ROW_Y0 + ROW_H))
keys "$WID" ctrl+i
REMOTE_INFO="$(new_window "$WID" "^$REMOTE\$")"
shot "$REMOTE_INFO" get-info-remote-file

quit_app "$WID"
echo "PASS"
