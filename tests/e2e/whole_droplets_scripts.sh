#!/bin/bash
# Journey: droplets and scripts through the running program, with names
# beyond ASCII. A server is added in the address book's editor and opened
# with a double click; its folder "saapuneet ☀" is chosen and Commands >
# Make Droplet saves a launcher for it. Run as a desktop runs it (gio
# launch) with a dropped file, the droplet hands the file to the program,
# which uploads it into that folder. The script client then uploads another
# file to the bookmark's folder and downloads one into a local folder (a
# second name, with a line break, is refused), each answered once it has
# ended. Each file is compared on vsftpd's disk or locally.
#
#   bash tests/e2e/whole_droplets_scripts.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init whole-droplets-scripts "$@"
need_peers vsftpd gio
CLIENT="$(dirname "$PROGRAM")/tarvo-ftp-script"
[ -x "$CLIENT" ] || fail "no tarvo-ftp-script beside the program"

FTP_UTF8=YES start_vsftpd
INCOMING="saapuneet ☀"
account_dir "$FTP_ROOT/$INCOMING"
server_file "$FTP_ROOT" "haettava ö.bin" 120000
start_display
fresh_home
script_session_bus
prefs ABinWindow TQOpen # the queue's window opens with the program
mkdir -p "$HOME/Desktop" "$HOME/pudotus" "$HOME/haetut ü"
DROPPED="$HOME/pudotus/pudotettu ö.bin"
SCRIPTED="$HOME/pudotus/skriptin ä.bin"
head -c 90000 /dev/urandom >"$DROPPED"
head -c 70000 /dev/urandom >"$SCRIPTED"
BOOKMARK="Työpalvelin ☀"

start_app
WID="$(app_window '^Tarvo FTP')"
QUEUE="$(new_window "$WID" '^Transfer Manager')"
xdotool windowsize "$WID" 1200 700 windowmove "$WID" 0 0
xdotool windowmove "$QUEUE" 700 500
AB="$(whole_address_book_open "$WID")"
whole_address_book_add_server "$AB" "$BOOKMARK" "127.0.0.1:$FTP_PORT"
save_password_in_file "$WID" "$AB" "$QUEUE"
# A double click on the new server's row opens it in the window.
logins() { grep -c '"230 Login successful."' "$FTP_LOG" 2>/dev/null || true; }
logged_in() { [ "$(logins)" -ge "$1" ]; }
sleep 0.5
double_click "$AB" 400 55
wait_for 30 logged_in 1 || fail "a double click on the server did not connect"
wait_for 10 window_gone "$AB" || xdotool windowminimize "$AB"
sleep 1
RIGHT="$(right_side_x "$WID")"
click "$WID" $((RIGHT + 200)) 450
type_text "$WID" "saap"
sleep 0.5
chosen_row_y "$WID" $((RIGHT + 80)) >/dev/null || fail "typing chose no folder on the server's side"
shot "$WID" whole-droplets-window

# ---- the droplet, made from the menu and run as a desktop runs it
LAUNCHER="$HOME/Desktop/Saapuneet ☀"
make_droplet "$WID" "$LAUNCHER" "$QUEUE"
grep -q '^Type=Application$' "$LAUNCHER.desktop" || fail "the droplet is not an application launcher"
gio launch "$LAUNCHER.desktop" "$DROPPED" || fail "the droplet could not be run"
wait_for 60 cmp -s "$DROPPED" "$FTP_ROOT/$INCOMING/$(basename "$DROPPED")" ||
    fail "the dropped file did not arrive in the droplet's folder: $(ls "$FTP_ROOT/$INCOMING")"
shot "$QUEUE" whole-droplets-queue

# ---- the script client: an upload to the bookmark's folder and a download
# The client waits for the program's answer, which comes once the transfer
# has ended: the file is there when it is given.
set +e
ANSWER="$("$CLIENT" upload --bookmark "$BOOKMARK" --folder "/$INCOMING" --wait --timeout 60 "$SCRIPTED")"
CODE=$?
set -e
[ "$CODE" -eq 3 ] && [ "$ANSWER" = 3 ] || fail "the script's upload answered $ANSWER (exit $CODE), not 3"
cmp -s "$SCRIPTED" "$FTP_ROOT/$INCOMING/$(basename "$SCRIPTED")" ||
    fail "the script's upload was answered before it arrived"
# A name with a line break is refused with its own message; the other item
# still comes, and the answer (2: not every item) waits for it.
set +e
ANSWER="$("$CLIENT" download --bookmark "$BOOKMARK" --folder "$HOME/haetut ü" --wait --timeout 60 \
    $'rikki\r\nDELE haettava ö.bin' "haettava ö.bin" 2>"$ARTIFACTS/download-stderr.txt")"
CODE=$?
set -e
[ "$CODE" -eq 2 ] && [ "$ANSWER" = 2 ] || fail "the script's download answered $ANSWER (exit $CODE), not 2"
grep -q 'rikki\\r\\nDELE haettava ö.bin" was not transferred: a name that holds a line break' \
    "$ARTIFACTS/download-stderr.txt" || fail "the name with a line break was not refused with its message"
cmp -s "$FTP_ROOT/haettava ö.bin" "$HOME/haetut ü/haettava ö.bin" ||
    fail "the script's download was answered before it arrived: $(ls "$HOME/haetut ü")"
shot "$QUEUE" whole-droplets-queue-scripts
quit_app "$WID"
echo "PASS"
