#!/bin/bash
# Journey: a wrong password against an SFTP server on loopback. The login
# sheet comes back with the server's refusal in it, the pane under it says it
# is not connected and shows no listing; cancelling the sheet leaves the pane
# disconnected, showing the local folder again.
#
#   bash tests/e2e/sftp_wrong_password.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
title_is_local() { [[ "$(window_title "$1")" != SFTP:* ]]; }
e2e_init sftp-wrong-password "$@"
need_peers /usr/sbin/sshd ssh-keygen

start_sshd
server_file "$SSH_ROOT" "Sauna_järvi_01.txt"
start_display
fresh_home
echo "local" >"$HOME/kotona.txt"
export TARVO_FTP_PASSWORD="not the password"
URL="sftp://$TARVO_TEST_USER@127.0.0.1:$SSH_PORT/"
refusals() { grep -c "Failed password for $TARVO_TEST_USER\|authentication failure.*user=$TARVO_TEST_USER" "$WORK/ssh/sshd.log" || true; }

start_app "$URL"
WID="$(app_window '^(Tarvo FTP|SFTP: )')"
ASK="$(other_window "$WID")"
keys "$ASK" Return     # the unknown host key: "Connect"
wait_for 20 window_gone "$ASK" || fail "the host-key question stayed"
refused() { [ "$(refusals)" -ge 1 ]; }
wait_for 20 refused || fail "the server saw no refused password"
LOGIN="$(other_window "$WID")"
shot "$LOGIN" sftp-wrong-password-sheet
shot "$WID" sftp-wrong-password-pane
! grep -q "Accepted password for $TARVO_TEST_USER" "$WORK/ssh/sshd.log" || fail "the server accepted the login"

# Cancel: the pane is disconnected and shows the local folder again.
keys "$LOGIN" Escape
wait_for 20 window_gone "$LOGIN" || fail "the login sheet stayed"
wait_for 10 title_is_local "$WID" || fail "the window title still names the server: $(window_title "$WID")"
shot "$WID" sftp-wrong-password-cancelled
quit_app "$WID"
echo "PASS"
