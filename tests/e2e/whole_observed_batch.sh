#!/bin/bash
# Whole-program journey: observed folders and batch upload. In the transfer
# manager's observed-folders tab a folder is added and given two servers, an
# FTP one (vsftpd) and an SFTP one (sshd), through the server popup; with
# observing on by itself, files written into the folder, one of them slowly,
# arrive on both servers once complete; a changed one replaces their copies
# without a question and a renamed one arrives under its new name. Then the right side of the connection window
# switches to a batch group of three address-book entries and one file
# dragged onto its list reaches all three folders.
#
#   bash tests/e2e/whole_observed_batch.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init whole-observed-batch "$@"
need_peers vsftpd /usr/sbin/sshd ssh-keygen sqlite3

start_vsftpd
start_sshd
account_dir "$FTP_ROOT/watched"
account_dir "$FTP_ROOT/nightly"
account_dir "$SSH_ROOT/watched"
start_display
fresh_home

# Three entries of a batch group: two folders of vsftpd and one of sshd.
batch_upload_first_start
GROUP="$(batch_upload_group "Trio ÄÖ")"
batch_upload_entry "$GROUP" "vsftpd root" "127.0.0.1:$FTP_PORT" 0 /
batch_upload_entry "$GROUP" "vsftpd nightly" "127.0.0.1:$FTP_PORT" 0 /nightly
batch_upload_entry "$GROUP" sshd "127.0.0.1:$SSH_PORT" 1 "$SSH_ROOT"

# The file of the batch upload, in a folder of its own.
mkdir -p "$HOME/batch-yö"
head -c 500000 /dev/urandom >"$HOME/batch-yö/yö raportti.bin"

prefs TQOpen # the queue's window opens with the program
batch_upload_start
WID="$BATCH_WID"
QUEUE="$(new_window "$WID" '^Transfer Manager')"
xdotool windowmove "$WID" 20 20 windowsize "$WID" 1300 760
xdotool windowmove "$QUEUE" 60 120 windowsize "$QUEUE" 1000 560

# ---- the observed folder, set up in the queue's third tab
OUT="$HOME/Lähtevät"
mkdir -p "$OUT"
focus "$QUEUE"
click "$QUEUE" 202 50
wait_for 10 bash -c "xdotool getwindowname $QUEUE | grep -q '^Observed Folders'" ||
    fail "the observed-folders tab could not be chosen: $(window_title "$QUEUE")"
observed_folder_new "$QUEUE" "$OUT"
# The two servers, each through the server list's + button and its popup.
observed_server_add "$QUEUE" "" "127.0.0.1:$FTP_PORT" /watched whole-observed-ftp-server
observed_server_add "$QUEUE" Down "127.0.0.1:$SSH_PORT" "$SSH_ROOT/watched" whole-observed-sftp-server
shot "$QUEUE" whole-observed-editor
# Done closes the editor; the folder, now with its servers, is observed at
# once (Observe turns on by itself).
click "$QUEUE" 945 534
sleep 1

# ---- files written into the folder: one at once, one in two halves 3 s apart
QUICK="$WORK/quick.bin"
SLOW="$WORK/slow.bin"
head -c 300000 /dev/urandom >"$QUICK"
head -c 1200000 /dev/urandom >"$SLOW"
cp "$QUICK" "$OUT/nopea ü.bin"
{
    head -c 600000 "$SLOW"
    sleep 3
    tail -c +600001 "$SLOW"
} >"$OUT/hidas ß.bin" &
WRITER=$!
# The SFTP server's key is new: the question is answered with "Connect".
# Each of the two files has a connection of its own; one that began before
# the key was remembered asks too.
batch_upload_question whole-observed-host-key "$WID" "$QUEUE"
while wait_for 6 window_beside "$WID" "$QUEUE" >/dev/null; do
    batch_upload_question whole-observed-host-key-again "$WID" "$QUEUE"
done
wait "$WRITER"
observed_arrived() {
    local root
    for root in "$FTP_ROOT/watched" "$SSH_ROOT/watched"; do
        cmp -s "$QUICK" "$root/nopea ü.bin" && cmp -s "$SLOW" "$root/hidas ß.bin" || return 1
    done
}
wait_for 60 observed_arrived || fail "the observed files did not reach both servers: $(ls -l "$FTP_ROOT/watched" "$SSH_ROOT/watched")"
# The slow file went up once, complete.
[ "$(grep -c '"STOR hidas' "$FTP_LOG")" -eq 1 ] || fail "the slow file was sent $(grep -c '"STOR hidas' "$FTP_LOG") times"
# A changed file replaces the servers' copies without a question, and a
# renamed one goes up under its new name.
CHANGED="$WORK/changed.bin"
head -c 200000 /dev/urandom >"$CHANGED"
cp "$CHANGED" "$OUT/nopea ü.bin"
mv "$OUT/hidas ß.bin" "$OUT/hidas uusi ß.bin"
observed_changed() {
    local root
    for root in "$FTP_ROOT/watched" "$SSH_ROOT/watched"; do
        cmp -s "$CHANGED" "$root/nopea ü.bin" && cmp -s "$SLOW" "$root/hidas uusi ß.bin" || return 1
    done
}
wait_for 60 observed_changed ||
    fail "the changed and the renamed file did not reach both servers: $(ls -l "$FTP_ROOT/watched" "$SSH_ROOT/watched")"
! window_beside "$WID" "$QUEUE" >/dev/null || fail "a question came up for a file the folder sent"
click "$QUEUE" 110 100
sleep 1
shot "$QUEUE" whole-observed-log

# ---- a batch upload of one file to the three entries
xdotool windowmove "$QUEUE" 300 830
focus "$WID"
RIGHT="$(right_side_x "$WID")"
batch_upload_open_folder "$WID" batch
batch_upload_enter "$WID" "$RIGHT" Up whole-observed-batch-menu
batch_upload_log_before "$WID" "$RIGHT"
click "$WID" 80 "$ROW_Y0"
wait_for 10 chosen_row_y "$WID" 400 >/dev/null || fail "a click did not choose the file"
drag "$WID" 80 "$ROW_Y0" $((RIGHT + 200)) 300
batch_arrived() {
    local dest
    for dest in "$FTP_ROOT" "$FTP_ROOT/nightly" "$SSH_ROOT"; do
        cmp -s "$HOME/batch-yö/yö raportti.bin" "$dest/yö raportti.bin" || return 1
    done
}
wait_for 60 batch_arrived || fail "the batch file did not reach the three folders"
batch_upload_wait_log "$WID" "$RIGHT"
shot "$WID" whole-observed-batch-logged
batch_upload_leave "$WID" "$RIGHT"

# Quitting: the observed folders' passwords go to the private file after
# the question (no keyring).
KNOWN="$(visible_windows)"
keys "$WID" ctrl+q
# shellcheck disable=SC2086
if wait_for 10 window_beside $KNOWN >/dev/null; then save_password_in_file $KNOWN; fi
app_ended
echo "PASS"
