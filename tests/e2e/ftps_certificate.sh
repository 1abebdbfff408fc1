#!/bin/bash
# Journey: an FTP server with explicit TLS and a self-signed certificate.
# The connect asks whether to trust the certificate, showing its SHA-256
# fingerprint; "no" closes the connection before the login: the server
# never sees the account, nothing is remembered, the side stays unconnected.
#
#   bash tests/e2e/ftps_certificate.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
title_is_local() { [[ "$(window_title "$1")" != FTPS:* ]]; }
e2e_init ftps-certificate "$@"
need_peers vsftpd openssl

start_vsftpd tls
server_file "$FTP_ROOT" "secret-plans.txt"
start_display
fresh_home
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"

start_app "ftps://$TARVO_TEST_USER@127.0.0.1:$FTP_PORT/"
WID="$(app_window '^(Tarvo FTP|FTPS: )')"
ASK="$(other_window "$WID")"
shot "$ASK" ftps-certificate-question
echo "the certificate's fingerprint: $TLS_FINGERPRINT"
grep -q '"AUTH TLS"' "$FTP_LOG" || fail "the client did not ask for TLS"
keys "$ASK" Escape     # not trusted
wait_for 20 window_gone "$ASK" || fail "the question stayed"
wait_for 20 no_connections "$FTP_PORT" || fail "the connection to the server stayed open"
! grep -q '"USER\|"PASS' "$FTP_LOG" || fail "the login was sent after the certificate was refused"
! grep -rqs "$TLS_FINGERPRINT" "$(DATA_DIR)" || fail "the refused certificate was remembered"
shot "$WID" ftps-refused
wait_for 10 title_is_local "$WID" || fail "the window title still names the server: $(window_title "$WID")"
quit_app "$WID"
echo "PASS"
