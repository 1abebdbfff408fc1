#!/bin/bash
# Journey: an SFTP server on loopback. The first connect asks about the
# unknown host key; "Connect" remembers it and the folder is listed. After
# the server's key is changed, the connect is refused with a message and the
# remembered key stays as it was.
#
#   bash tests/e2e/sftp_host_key.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
title_is_local() { [[ "$(window_title "$1")" != SFTP:* ]]; }
e2e_init sftp-host-key "$@"
need_peers /usr/sbin/sshd ssh-keygen

start_sshd
server_file "$SSH_ROOT" "welcome.txt"
server_file "$SSH_ROOT" "reports/summary.csv"
start_display
fresh_home
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"
URL="sftp://$TARVO_TEST_USER@127.0.0.1:$SSH_PORT/"
KNOWN="$(DATA_DIR)/known_hosts"

logins() { grep -c "Accepted password for $TARVO_TEST_USER" "$WORK/ssh/sshd.log" || true; }

# The first connect: the question about the unknown key.
start_app "$URL"
WID="$(app_window '^(Tarvo FTP \([0-9]+\)|SFTP: )')"
ASK="$(other_window "$WID")"
shot "$ASK" sftp-host-key-question
[ ! -s "$KNOWN" ] || fail "a key was remembered before the question was answered"
keys "$ASK" Return     # "Connect"
wait_for 20 window_gone "$ASK" || fail "the question stayed"
remembered() { grep -q "^\[127.0.0.1\]:$SSH_PORT " "$KNOWN" 2>/dev/null; }
wait_for 20 remembered || fail "the host key was not remembered in $KNOWN"
logged_in() { [ "$(logins)" -ge 1 ]; }
wait_for 20 logged_in || fail "the server saw no login"
titled() { window_title "$WID" | grep -q "^SFTP: 127.0.0.1"; }
wait_for 20 titled || fail "the title never named the server: $(window_title "$WID")"
shot "$WID" sftp-connected
KEY_LINE="$(grep "^\[127.0.0.1\]:$SSH_PORT " "$KNOWN")"
[ "$(wc -l <"$KNOWN")" -eq 1 ] || fail "more than one key was remembered"
quit_app "$WID"

# The server gets a new key: the next connect is refused with a message.
new_host_key
BEFORE="$(logins)"
start_app "$URL"
WID="$(app_window '^(Tarvo FTP \([0-9]+\)|SFTP: )')"
MSG="$(other_window "$WID")"
shot "$MSG" sftp-host-key-changed
[ "$(grep "^\[127.0.0.1\]:$SSH_PORT " "$KNOWN")" = "$KEY_LINE" ] || fail "the remembered key was changed"
[ "$(wc -l <"$KNOWN")" -eq 1 ] || fail "the new key was remembered"
[ "$(logins)" -eq "$BEFORE" ] || fail "the password was sent to the server with the changed key"
keys "$MSG" Return
wait_for 20 window_gone "$MSG" ||
    fail "the message stayed (the keyboard at $(xdotool getwindowfocus -f 2>/dev/null), the message $MSG)"
shot "$WID" sftp-refused
wait_for 10 title_is_local "$WID" || fail "the window title still names the server: $(window_title "$WID")"
quit_app "$WID"
echo "PASS"
