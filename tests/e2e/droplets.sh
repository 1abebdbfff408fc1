#!/bin/bash
# Journey: a droplet for a bookmarked remote folder. A script opens a window
# on the bookmark (tarvo-ftp-script browse); the folder "incoming" is chosen
# and Commands > Make Droplet saves a launcher on the desktop, checked as a
# desktop checks it. Run as a desktop runs it (gio launch) with two files,
# it hands them to the running program, whose transfer queue uploads them to
# the folder: they arrive on vsftpd's disk. A raw upload by the client waits
# for the program's answer (3, done), and the command set's version is 4.0.
#
#   bash tests/e2e/droplets.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init droplets "$@"
need_peers vsftpd
command -v gio >/dev/null || skip "needs gio (libglib2.0-bin)"
command -v sqlite3 >/dev/null || skip "needs sqlite3"
CLIENT="$(dirname "$PROGRAM")/tarvo-ftp-script"
[ -x "$CLIENT" ] || fail "no tarvo-ftp-script beside the program"

start_vsftpd
account_dir "$FTP_ROOT/incoming"
account_dir "$FTP_ROOT/scripts"
start_display
fresh_home
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"
script_session_bus
mkdir -p "$HOME/Desktop" "$HOME/drop"
echo "first dropped file" >"$HOME/drop/a.txt"
head -c 150000 /dev/urandom >"$HOME/drop/b.bin"

# The bookmark: the store made by a first start, the entry written into it.
start_app
WID="$(app_window '^Tarvo FTP')"
quit_app "$WID"
STORE="$(DATA_DIR)/Bookmark"
[ -f "$STORE" ] || fail "the first start made no address book"
# Its password in the address book's stored form.
STORED_PASSWORD="$(scrambled_password "$TARVO_TEST_PASSWORD")"
sqlite3 "$STORE" "INSERT INTO TreeNode(kind, name, date, parent, address, user, password, rfolder, passive)
    VALUES(1, 'Work', 0, (SELECT id FROM TreeNode WHERE kind = 0 AND sortIndex = 40),
           '127.0.0.1:$FTP_PORT', '$TARVO_TEST_USER', X'$STORED_PASSWORD', '/', 1)"

prefs TQOpen # the queue's window opens with the program
start_app
# Without a keyring the stored password asks, as the store opens, before it
# goes to the private file: "Save in File".
answer_start_question
WID="$(app_window '^Tarvo FTP')"
QUEUE="$(new_window "$WID" '^Transfer Manager')"
[ "$("$CLIENT" version)" = "4.0" ] || fail "the command set's version is not 4.0"

# A script opens a window on the bookmark's folder, titled with its address.
listings() { grep -c '"226 Directory send OK."' "$FTP_LOG" 2>/dev/null || true; }
"$CLIENT" browse --bookmark Work || fail "the browse command was refused"
listed() { [ "$(listings)" -ge 1 ]; }
wait_for 30 listed || fail "the bookmark's folder was never listed"
sleep 1
BROWSE="$(xdotool search --all --onlyvisible --pid "$APP_PID" --name '127\.0\.0\.1' 2>/dev/null | head -n1)"
[ -n "$BROWSE" ] || BROWSE="$(xdotool search --all --onlyvisible --pid "$APP_PID" --name '^Tarvo FTP' 2>/dev/null | tail -n1)"
shot "$BROWSE" droplets-browse

# "incoming" chosen by typing its name into the server's side.
RIGHT="$(right_side_x "$BROWSE")"
click "$BROWSE" $((RIGHT + 200)) 450
focus "$BROWSE"
xdotool type --delay 40 incoming
sleep 0.5
LAUNCHER="$HOME/Desktop/Incoming.desktop"
make_droplet "$BROWSE" "$HOME/Desktop/Incoming" "$WID" "$QUEUE"
[ -x "$LAUNCHER" ] || fail "the droplet is not executable"
grep -q '^Type=Application$' "$LAUNCHER" || fail "the droplet is not an application launcher"
grep -q ' drop --launcher .* --tag .* %F$' "$LAUNCHER" || fail "the droplet does not hand its files over"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$LAUNCHER" || fail "the droplet is not a valid desktop entry"
fi
# The record follows the launcher once the desktop has marked it trusted.
wait_for 20 test -f "$(DATA_DIR)/droplets.plist" || fail "the droplet was not recorded"
[ "$(stat -c %a "$(DATA_DIR)/droplets.plist")" = 600 ] || fail "the droplet records are not private"

# Run as a desktop runs it, with two files.
stores() { grep -c '"STOR ' "$FTP_LOG" 2>/dev/null || true; }
gio launch "$LAUNCHER" "$HOME/drop/a.txt" "$HOME/drop/b.bin" || fail "the droplet could not be run"
# Text files arrive byte for byte too: no line-end conversion is asked for.
same_text() { cmp -s "$1" "$2"; }
arrived() { same_text "$HOME/drop/a.txt" "$FTP_ROOT/incoming/a.txt" && cmp -s "$HOME/drop/b.bin" "$FTP_ROOT/incoming/b.bin"; }
wait_for 60 arrived || fail "the dropped files did not arrive in the droplet's folder"
shot "$QUEUE" droplets-queue

# A raw upload by the client: it waits for the program's answer.
echo "by script" >"$HOME/drop/c.txt"
set +e
ANSWER="$(cd "$HOME/drop" && "$CLIENT" upload --raw FTPp "ftp://127.0.0.1:$FTP_PORT" "$TARVO_TEST_USER" /scripts \
    --wait --timeout 60 c.txt)"
CODE=$?
set -e
[ "$CODE" -eq 3 ] && [ "$ANSWER" = 3 ] || fail "the raw upload answered $ANSWER (exit $CODE), not 3"
wait_for 60 same_text "$HOME/drop/c.txt" "$FTP_ROOT/scripts/c.txt" || fail "the script's file did not arrive"
shot "$QUEUE" droplets-queue-script
quit_app "$WID"
echo "PASS"
