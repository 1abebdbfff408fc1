#!/bin/bash
# Journey: a picture on an FTP server previewed. View > Preview opens the
# drawer; choosing the picture shows its information at once and, half a
# second later, the picture itself, fetched by the program into a private
# copy. Another row and the picture again: shown from the copy, with no
# second download in the server's log.
#
#   bash tests/e2e/preview_remote.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init preview-remote "$@"
need_peers vsftpd

start_vsftpd
convert -size 640x480 gradient:orange-purple "$FTP_ROOT/järvi.png"
printf 'muistiinpano' >"$FTP_ROOT/muistio.txt"
chown -R "$TARVO_TEST_USER" "$FTP_ROOT"
start_display
fresh_home
open_ftp_window

# View > Preview: after Trace and Both Sides in the View menu.
mapfile -t TITLES < <(menu_titles "$WID")
[ "${#TITLES[@]}" -ge 3 ] || fail "the menu bar shows ${#TITLES[@]} titles"
focus "$WID"
click "$WID" "${TITLES[2]}" 12
menu() { window_beside "$WID" >/dev/null; }
wait_for 10 menu || fail "the View menu did not open"
xdotool key Down Down Down Return
sleep 1

downloads() { grep -c '"RETR j..rvi.png"' "$FTP_LOG" || true; }

# The picture, chosen by typing its first letter on the server's side.
choose() {
    click "$WID" $((RIGHT + 100)) 450
    focus "$WID"
    xdotool type --delay 40 "$1"
    wait_for 10 chosen_row_y "$WID" $((RIGHT + 100)) >/dev/null || fail "typing \"$1\" chose no row"
}
choose j
wait_for 20 drawer_picture "$WID" || fail "the drawer does not show the server's picture"
[ "$(downloads)" -eq 1 ] || fail "the picture was fetched $(downloads) times"
shot "$WID" preview-remote-fetched

# Another row, then the picture again: from the copy, no second download.
choose m
sleep 1
drawer_picture "$WID" && fail "the drawer still shows the picture for the text file"
choose j
wait_for 10 drawer_picture "$WID" || fail "the picture did not show again"
sleep 1
[ "$(downloads)" -eq 1 ] || fail "the picture was fetched again ($(downloads) downloads)"
shot "$WID" preview-remote-again
grep -q "QFATAL\|Segmentation" "$WORK/app.log" && fail "the program reported a fault"
quit_app "$WID"
echo "PASS"
