#!/bin/bash
# Journey: an FTP server on loopback. The right side lists the server's
# folder; a double click goes into a sub-folder, the path bar brings the
# side back to the top folder.
#
#   bash tests/e2e/ftp_browse.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init ftp-browse "$@"
need_peers vsftpd

start_vsftpd
mkdir -p "$FTP_ROOT/incoming"
server_file "$FTP_ROOT" "pub/releases/tarvo-1.0.tar.gz" 4096
server_file "$FTP_ROOT" "pub/CHANGES.txt"
server_file "$FTP_ROOT" "README.txt"
chown -R "$TARVO_TEST_USER" "$FTP_ROOT"
start_display
fresh_home
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"

start_app "ftp://$TARVO_TEST_USER@127.0.0.1:$FTP_PORT/"
WID="$(app_window '^(Tarvo FTP|FTP: )')"
# The server was asked for its folder's listing and sent it.
listings() { grep -c '"226 Directory send OK."' "$FTP_LOG" 2>/dev/null || true; }
listed() { [ "$(listings)" -ge "$1" ]; }
wait_for 30 listed 1 || fail "the server's folder was never listed"
shot "$WID" ftp-browse-top

# The rows of the right side: folders first, by name: incoming, pub, README.txt.
# A double click on "pub" opens it.
RIGHT="$(right_side_x "$WID")"
double_click "$WID" $((RIGHT + 80)) $((ROW_Y0 + ROW_H))
went_in() { grep -q '"CWD /\?pub"' "$FTP_LOG" && listed 2; }
wait_for 30 went_in || fail "a double click on pub did not open it"
shot "$WID" ftp-browse-pub

# The path bar's first component is the server's top folder "/".
click "$WID" $((RIGHT + PATHBAR_ROOT_DX)) "$PATHBAR_Y"
# The server moved the session back to "/" (the listing may come from the
# pane's cache).
back_up() { grep -A1 '"CWD /"' "$FTP_LOG" | grep -q '"250 '; }
wait_for 30 back_up || fail "the path bar did not bring the side back to /"
shot "$WID" ftp-browse-back
quit_app "$WID"
echo "PASS"
