#!/bin/bash
# The real program under Xvfb with a connection window: a local folder on
# the left and the folder of a vsftpd on loopback on the right, connected
# through an ftp:// address on the command line. The window is photographed
# (kept as an artefact) and the title must name the FTP server.
#
#   bash tests/e2e/connection_window.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init connection-window "$@"
need_peers vsftpd

# The server's folder, with a few entries to see.
start_vsftpd
mkdir -p "$FTP_ROOT/incoming" "$FTP_ROOT/pub/releases"
for name in README.txt notes.md server-listing.csv; do server_file "$FTP_ROOT" "$name"; done
head -c 200000 /dev/zero >"$FTP_ROOT/archive.tar"
chown -R "$TARVO_TEST_USER" "$FTP_ROOT"

start_display
fresh_home
mkdir -p "$HOME/Documents" "$HOME/Projects"
echo "local file" >"$HOME/local-notes.txt"
echo "local file" >"$HOME/Grüße – Übersicht.txt"  # a name beyond ASCII, as the user wrote it
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"

start_app "ftp://$TARVO_TEST_USER@127.0.0.1:$FTP_PORT/"
WID="$(app_window '^(Tarvo FTP|FTP: )')"
# Connected and listed: the title names the server with its protocol.
titled() { window_title "$WID" | grep -q "^FTP: 127.0.0.1"; }
wait_for 30 titled || fail "the title never named the server: $(window_title "$WID")"
# The server sent a listing and confirmed it.
listed() { grep -q '"LIST\|"MLSD' "$FTP_LOG" 2>/dev/null && grep -q '"226' "$FTP_LOG"; }
wait_for 30 listed || fail "the server was never asked for a listing"
shot "$WID" connection-window
echo "PASS"
