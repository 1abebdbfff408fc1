#!/bin/bash
# Journey: with a desktop tray (trayer), a 256 MiB download shows its
# percentage on the tray icon and a click on the icon shows the progress
# panel. Then, in the transfer manager's observed-folders tab, a folder is
# added, given two servers in the server popup and observing is switched
# on; a file dropped into the folder is uploaded to both and logged.
#
#   bash tests/e2e/observed_folders.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init observed-folders "$@"
need_peers vsftpd trayer

# 16 MiB a second: the download lasts long enough to be photographed.
export FTP_MAX_RATE=$((16 * 1024 * 1024))
start_vsftpd
SIZE=$((256 * 1024 * 1024))
server_file "$FTP_ROOT" big.bin "$SIZE"
start_display
fresh_home
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"

# The desktop's tray: a panel along the top right of the screen.
trayer --edge top --align right --widthtype request --heighttype pixel --height 32 --SetDockType true \
    --transparent false --tint 0x333333 >"$WORK/trayer.log" 2>&1 &
track $!
tray_up() { xdotool search --class trayer >/dev/null 2>&1; }
wait_for 20 tray_up || fail "trayer did not start"

prefs TQOpen
start_app "ftp://$TARVO_TEST_USER@127.0.0.1:$FTP_PORT/"
WID="$(app_window '^(Tarvo FTP|FTP: )')"
listed() { grep -q '"226 Directory send OK."' "$FTP_LOG" 2>/dev/null; }
wait_for 30 listed || fail "the server's folder was never listed"
QUEUE="$(new_window "$WID" '^Transfer Manager')"
xdotool windowmove "$QUEUE" 60 120 windowsize "$QUEUE" 1000 560

# ---- the tray during a download
RIGHT="$(right_side_x "$WID")"
click "$WID" $((RIGHT + 80)) "$ROW_Y0"
keys "$WID" ctrl+c
click "$WID" 150 450
keys "$WID" ctrl+v
LOCAL="$HOME/big.bin"
local_size() { { stat -c %s "$HOME"/big.bin* 2>/dev/null || true; echo 0; } | sort -n | tail -n1; }
a_third() { [ "$(local_size)" -ge $((SIZE / 3)) ]; }
wait_for 40 a_third || fail "the download never got a third of the way: $(local_size) bytes"
sleep 1.5
# The tray's corner of the screen, enlarged for the eye.
import -window root "$WORK/root.png" || fail "no picture of the screen"
convert "$WORK/root.png" -crop 200x40+$((SCREEN_W - 200))+0 +repage -scale 400% \
    "$ARTIFACTS/observed-folders-tray.png" || fail "no picture of the tray"
echo "screenshot: $ARTIFACTS/observed-folders-tray.png"
# The figure sits on a dark band across the icon's lower half: the tray's
# place (grey, the icon blue and white) holds many dark pixels only then.
DARK="$(convert "$WORK/root.png" -crop 24x32+$((SCREEN_W - 24))+0 +repage -colorspace gray -threshold 30% \
    -format '%[fx:round(w*h*(1-mean))]' info:)"
[ "$DARK" -gt 60 ] || fail "the tray icon shows no percentage ($DARK dark pixels)"
# A click on the icon (the tray's only one, at the screen's top right)
# shows the panel.
xdotool mousemove $((SCREEN_W - 12)) 16 click 1
PANEL="$(app_window '^Transfers$')"
sleep 1
snap "$PANEL" observed-folders-panel
done_() { [ "$(local_size)" -eq "$SIZE" ] && cmp -s "$LOCAL" "$FTP_ROOT/big.bin"; }
wait_for 60 done_ || fail "the download did not finish: $(local_size) bytes"

# ---- the observed-folders tab
account_dir "$FTP_ROOT/first"
account_dir "$FTP_ROOT/second"
OUT="$HOME/Outgoing"
mkdir -p "$OUT"
# The connection window out of the way; the third tab, by its title.
xdotool windowmove "$WID" 700 640
focus "$QUEUE"
click "$QUEUE" 202 50
wait_for 10 bash -c "xdotool getwindowname $QUEUE | grep -q '^Observed Folders'" ||
    fail "the observed-folders tab could not be chosen: $(window_title "$QUEUE")"
shot "$QUEUE" observed-folders-empty
observed_folder_new "$QUEUE" "$OUT" observed-folders-dialog
# Two FTP servers, each through the server list's + button and its popup.
observed_server_add "$QUEUE" "" "127.0.0.1:$FTP_PORT" /first observed-folders-popup
observed_server_add "$QUEUE" "" "127.0.0.1:$FTP_PORT" /second
# Done closes the editor; the folder, now with its servers, is observed at
# once (Observe turns on by itself).
click "$QUEUE" 945 534
sleep 1
# A file dropped into the folder goes to both servers and into the log.
REPORT="$HOME/report.pdf"
head -c 200000 /dev/urandom >"$REPORT"
cp "$REPORT" "$OUT/raportti ä.pdf"
uploaded() { cmp -s "$REPORT" "$FTP_ROOT/first/raportti ä.pdf" && cmp -s "$REPORT" "$FTP_ROOT/second/raportti ä.pdf"; }
wait_for 60 uploaded || fail "the dropped file did not reach both servers: $(ls -R "$FTP_ROOT")"
# The folder's row shows its log.
click "$QUEUE" 110 100
sleep 2
shot "$QUEUE" observed-folders-log
# Edit shows the folder with its two servers again.
click "$QUEUE" 172 535
shot "$QUEUE" observed-folders-servers

# Quitting saves the folders; the passwords go to the secret store (here,
# without a keyring, its private file after a question), never in the clear.
KNOWN="$(visible_windows)"
keys "$QUEUE" ctrl+q
# shellcheck disable=SC2086
if wait_for 10 window_beside $KNOWN >/dev/null; then save_password_in_file $KNOWN; fi
app_ended
STORED="$(DATA_DIR)/ObservedFolders.dat"
[ -s "$STORED" ] || fail "the observed folders were not saved"
grep -q "Outgoing" "$STORED" || fail "the saved folders lack the folder"
! grep -aq "$TARVO_TEST_PASSWORD" "$STORED" || fail "the password was saved in the clear"
echo "PASS"
