#!/bin/bash
# Journey: an FTP server on loopback is added in the address book's server
# editor and connected with a double click on its entry. The right side
# lists the server's folder; a double click goes into a sub-folder, the path
# bar brings the side back to the top folder.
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

# The server was asked for its folder's listing and sent it.
listings() { grep -c '"226 Directory send OK."' "$FTP_LOG" 2>/dev/null || true; }
listed() { [ "$(listings)" -ge "$1" ]; }

# The address book in a window of its own.
mkdir -p "$XDG_CONFIG_HOME/Tarvo FTP"
cat >"$(PREFS_FILE)" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>ABinWindow</key><true/></dict></plist>
PLIST
start_app
FIRST="$(app_window '^Tarvo FTP')"
keys "$FIRST" ctrl+b
AB="$(new_window "$FIRST" '^Address Book$')"
xdotool windowmove "$AB" 60 60 windowsize "$AB" 820 520
wait_for 10 at_size "$AB" "60 60 820 520" || fail "the address book window did not take its place"

# A new server in the editor: "Add Server", then name, address, user, password.
click "$AB" 150 20
sleep 0.3
focus "$AB"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "Loopback FTP"
xdotool key Tab Tab Tab
xdotool type --delay 20 "127.0.0.1:$FTP_PORT"
xdotool key Tab
xdotool type --delay 20 "$TARVO_TEST_USER"
xdotool key Tab Tab
xdotool type --delay 20 "$TARVO_TEST_PASSWORD"
shot "$AB" ftp-browse-editor
xdotool key Return
save_password_in_file "$FIRST" "$AB"
STORE="$(DATA_DIR)/Bookmark"
stored() { sqlite3 "file:$STORE?mode=ro" "SELECT count(*) FROM TreeNode WHERE kind = 1 AND name = 'Loopback FTP' AND address = '127.0.0.1:$FTP_PORT'" 2>/dev/null | grep -q '^1$'; }
wait_for 10 stored || fail "the editor did not store the server"
shot "$AB" ftp-browse-address-book

# A double click on the entry connects.
double_click "$AB" 300 55
connected_window() { _new_window "$AB" '^FTP: '; }
has_connected() { [ -n "$(connected_window)" ]; }
wait_for 30 has_connected || fail "a double click on the entry did not connect a window"
WID="$(connected_window)"
logged_in() { grep -q '"230 Login successful."' "$FTP_LOG"; }
wait_for 20 logged_in || fail "the entry's connect did not log in"
wait_for 30 listed 1 || fail "the server's folder was never listed"
xdotool windowmove "$AB" 1000 60   # the address book steps aside
shot "$WID" ftp-browse-connected
shot "$WID" ftp-browse-top

# The rows of the right side: folders first, by name: incoming, pub, README.txt.
# A double click on "pub" opens it.
RIGHT="$(right_side_x "$WID")"
focus "$WID"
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
