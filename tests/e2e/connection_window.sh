#!/bin/bash
# The real program under Xvfb with a connection window: a local folder on
# the left and the folder of a vsftpd on loopback on the right, connected
# through an ftp:// address on the command line. The window is photographed
# (kept as an artefact) and the title must name the FTP server. The Trace
# command then opens the trace drawer along the bottom of the window, which
# grows by it and shows the login's conversation (photographed too).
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

# The trace drawer: the window grows at its bottom edge, its top stays
# (made lower first, so that the grown window fits on the screen).
xdotool windowsize "$WID" 1000 540
wait_for 10 at_size "$WID" "$(window_geometry "$WID" | cut -d' ' -f1-2) 1000 540" || fail "the window kept its size"
read -r X0 Y0 W0 H0 <<<"$(window_geometry "$WID")"
keys "$WID" ctrl+alt+t
grown() {
    local x y w h
    read -r x y w h <<<"$(window_geometry "$WID")"
    [ "$h" -gt "$H0" ] && [ "$y" -eq "$Y0" ] && [ "$w" -eq "$W0" ]
}
wait_for 10 grown || fail "the window did not grow by the trace drawer: $(window_geometry "$WID"), was $X0 $Y0 $W0 $H0"
# The drawer follows new lines; scrolled up, it shows the login.
xdotool mousemove --window "$WID" 300 $((H0 + 60)) click --repeat 40 --delay 10 4
shot "$WID" connection-window-trace

# The grip at the drawer's bottom edge resizes it, down to 180 points: a
# drag 100 points up makes the 200-point drawer and the window 20 lower.
read -r X1 Y1 W1 H1 <<<"$(window_geometry "$WID")"
xdotool mousemove --window "$WID" $((W1 / 2)) $((H1 - 6)) mousedown 1
for step in 1 2 3 4 5; do xdotool mousemove --window "$WID" $((W1 / 2)) $((H1 - 6 - step * 20)); sleep 0.05; done
xdotool mouseup 1
wait_for 10 at_size "$WID" "$X1 $Y1 $W1 $((H1 - 20))" ||
    fail "the trace grip did not stop at the drawer's least height: $(window_geometry "$WID"), was $X1 $Y1 $W1 $H1"
echo "PASS"
