#!/bin/bash
# Journey: windows come back where the person left them. On a desktop with
# a panel at the top, the connection window is moved, sized and split, the
# transfer window is placed and minimised; Window > Transfers brings it back.
# After a restart both windows are where they were, with the same split, and
# the minimised transfer window again answers Window > Transfers.
#
#   bash tests/e2e/restart_places.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init restart-places "$@"

PANEL=40
start_display "$PANEL"
fresh_home
start_app
WID="$(app_window '^Tarvo FTP \([0-9]+\)$')"

# The connection window: moved, sized, and its divider dragged to the left.
PLACE="170 130 1300 760"
xdotool windowmove "$WID" 170 130 windowsize "$WID" 1300 760
wait_for 10 at_size "$WID" "$PLACE" || fail "the window did not move: $(window_geometry "$WID")"
SPLIT=430
divider="$(right_side_x "$WID")"
drag "$WID" "$divider" 400 "$SPLIT" 400
# near X: the right side begins within 3 pixels of X.
near() { local x; x="$(right_side_x "$WID")"; [ $((x - $1)) -le 3 ] && [ $((x - $1)) -ge -3 ]; }
wait_for 10 near "$SPLIT" || fail "the divider did not follow the mouse: $(right_side_x "$WID"), not $SPLIT"
SPLIT="$(right_side_x "$WID")"
shot "$WID" restart-places-split

# A click on the left side's first status text (between the placard and the
# free space, on the window's last line) switches the transfer text to item
# names; the choice is in the preferences file at once and after a restart.
status_mode() {
    /usr/bin/python3 -c 'import plistlib, sys; print(plistlib.load(open(sys.argv[1], "rb")).get("statusSecondVer"))' \
        "$(PREFS_FILE)" 2>/dev/null
}
names_mode() { [ "$(status_mode)" = True ]; }
click "$WID" $((SPLIT / 2)) $(($(window_geometry "$WID" | cut -d' ' -f4) - 10))
wait_for 10 names_mode || fail "a click on the status text did not switch it to item names: $(status_mode)"

# transfer_window: Window > Transfers by its mnemonics, the window it shows.
transfer_window() {
    keys "$WID" alt+w
    sleep 0.3
    xdotool key --clearmodifiers t
}
minimised() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
shown() { ! minimised "$1" && _visible "$1"; }
# Window > Transfers brings the minimised transfer window back, in front.
brought_back() {
    xdotool windowminimize "$TW"
    wait_for 10 minimised "$TW" || fail "the transfer window was not minimised"
    transfer_window
    wait_for 10 shown "$TW" || fail "Window > Transfers did not bring the minimised transfer window back"
    wait_for 10 is_active "$TW" || fail "the transfer window came back behind: $(xdotool getactivewindow)"
}

transfer_window
TW="$(new_window "$WID" '^Transfer Manager$')"
TPLACE="880 560 680 380"
xdotool windowmove "$TW" 880 560 windowsize "$TW" 680 380
wait_for 10 at_size "$TW" "$TPLACE" || fail "the transfer window did not move: $(window_geometry "$TW")"
brought_back
shot "$TW" restart-places-transfers
xdotool windowminimize "$TW"
wait_for 10 minimised "$TW" || fail "the transfer window was not minimised"
quit_app "$WID"

# The second start: both windows where they were left, the split kept.
start_app
TW="$(app_window '^Transfer Manager$')"
WID="$(new_window "$TW" '^Tarvo FTP \([0-9]+\)$')"
wait_for 10 at_size "$WID" "$PLACE" ||
    fail "the window came back at $(window_geometry "$WID"), not at $PLACE"
wait_for 10 near "$SPLIT" || fail "the split came back at $(right_side_x "$WID"), not at $SPLIT"
wait_for 10 at_size "$TW" "$TPLACE" ||
    fail "the transfer window came back at $(window_geometry "$TW"), not at $TPLACE"
brought_back
import -window root "$ARTIFACTS/restart-places-screen.png"
echo "screenshot: $ARTIFACTS/restart-places-screen.png"

# A frame left over the panel, partly off the screen, comes back whole,
# below the panel.
xdotool windowmove "$TW" 1300 -120
quit_app "$WID"
names_mode || fail "the status text's mode did not outlast the restart: $(status_mode)"

# The third start opens an SFTP address with a folder from the server's root
# ("sftp://host/abs/path"): the window takes its saved place, size and split
# as any window of a start, and the remote side lists that folder.
need_peers
start_sshd
FOLDER="$SSH_ROOT/Ünïcødé kansio"
server_file "$SSH_ROOT" "Ünïcødé kansio/inside.txt"
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"
start_app "sftp://$TARVO_TEST_USER@127.0.0.1:$SSH_PORT$FOLDER"
TW="$(app_window '^Transfer Manager$')"
below_panel() { on_screen "$TW" && [ "$(frame_rect "$TW" | cut -d' ' -f2)" -ge "$PANEL" ]; }
wait_for 10 below_panel || fail "the transfer window came back off the screen or over the panel: $(frame_rect "$TW")"
WID="$(app_window '^(Tarvo FTP \(|SFTP: )')"
# The question about the unknown host key: the program's third window.
question() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        [ "$id" = "$WID" ] || [ "$id" = "$TW" ] || { echo "$id"; return 0; }
    done
    return 1
}
asked() { question >/dev/null; }
wait_for 30 asked || fail "no question about the host key"
keys "$(question)" Return
titled() { window_title "$WID" | grep -q '^SFTP: 127.0.0.1'; }
wait_for 20 titled || fail "the window for the address never named the server: $(window_title "$WID")"
wait_for 10 at_size "$WID" "$PLACE" ||
    fail "the window for the address came at $(window_geometry "$WID"), not at $PLACE"
wait_for 10 near "$SPLIT" || fail "the window for the address split at $(right_side_x "$WID"), not at $SPLIT"
# A folder the server cannot open ends in a message over the window.
connected() { grep -q "Accepted password for $TARVO_TEST_USER" "$WORK/ssh/sshd.log"; }
wait_for 20 connected || fail "the server saw no login"
sleep 2
! asked || fail "opening the address's folder ended in a message"
shot "$WID" restart-places-sftp-address
import -window root "$ARTIFACTS/restart-places-kept-on-screen.png"
echo "screenshot: $ARTIFACTS/restart-places-kept-on-screen.png"
quit_app "$WID"
echo "PASS"
