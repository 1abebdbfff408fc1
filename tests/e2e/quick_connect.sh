#!/bin/bash
# Journey: quick connect over a pane that is connected already. The window
# is connected to a vsftpd on loopback (an ftp:// address on the command
# line); File > Quick Connect opens the sheet, whose fields sit together
# without empty gaps. Connecting asks first: Cancel keeps the session (no
# second connection, the listing stays), "New Tab" opens a second
# connection in a new tab and the first stays connected.
#
#   bash tests/e2e/quick_connect.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init quick-connect "$@"
need_peers vsftpd

start_vsftpd
server_file "$FTP_ROOT" "Sauna_järvi_01.jpg" 2048
server_file "$FTP_ROOT" "Holiday pics ☀/kesä.txt"
server_file "$FTP_ROOT" "日本語フォルダ/メモ.txt"
start_display
fresh_home
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"

# named REGEX: the program's visible window so titled (both must hold).
named() { xdotool search --all --onlyvisible --pid "$APP_PID" --name "$1" 2>/dev/null | head -n1; }
has_named() { [ -n "$(named "$1")" ]; }

logins() { grep -c '"230 Login successful."' "$FTP_LOG" 2>/dev/null || true; }
logged_in() { [ "$(logins)" -ge "$1" ]; }

start_app "ftp://$TARVO_TEST_USER@127.0.0.1:$FTP_PORT/"
WID="$(app_window '^(Tarvo FTP|FTP: )')"
wait_for 30 logged_in 1 || fail "the window did not log in"
wait_for 20 test "$(connections "$FTP_PORT")" -ge 1 || fail "no session is open"
shot "$WID" quick-connect-session

# The question over the open session: a window beside the connection
# window and the sheet.
question() { window_beside "$WID" "$(named '^Quick Connect$')"; }
has_question() { question >/dev/null; }

# answer QUESTION KEY: a key to the question, until it is gone.
answer() {
    keys "$1" "$2"
    wait_for 10 window_gone "$1" || fail "the question $1 did not go on $2"
}

quick_connect_open "$WID" || fail "the quick-connect sheet did not open"
quick_connect_fill quick-connect-sheet
# No keyring here: the first password saved asks first; Escape saves it nowhere.
wait_for 20 has_question || fail "no question after Connect"
Q="$(question)"
shot "$Q" quick-connect-password-file
answer "$Q" Escape
SECRETS="$(DATA_DIR)/secrets.plist"
[ ! -e "$SECRETS" ] || fail "\"Don't Save\" left a password file"

# The question over the open session; Escape cancels and keeps the session.
wait_for 20 has_question || fail "quick connect replaced the session without asking"
Q="$(question)"
shot "$Q" quick-connect-question
answer "$Q" Escape
sleep 2
[ "$(logins)" -eq 1 ] || fail "cancel still logged in again"
[ "$(connections "$FTP_PORT")" -eq 1 ] || fail "cancel dropped or added a session: $(connections "$FTP_PORT")"

# Again, now "New Tab" (the default button): a second session, the first stays.
quick_connect_open "$WID" || fail "the quick-connect sheet did not open again"
quick_connect_fill quick-connect-sheet-again
wait_for 20 has_question || fail "no question the second time"
Q="$(question)"
shot "$Q" quick-connect-question-again
answer "$Q" Return
wait_for 30 logged_in 2 || fail "the new tab did not log in"
two_sessions() { [ "$(connections "$FTP_PORT")" -ge 2 ]; }
wait_for 20 two_sessions || fail "the first session was dropped: $(connections "$FTP_PORT") open"
[ ! -e "$SECRETS" ] || fail "the password file was made without asking"
sleep 1
shot "$WID" quick-connect-new-tab
echo "PASS"
