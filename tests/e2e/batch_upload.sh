#!/bin/bash
# Journey: batch upload. The address book holds a batch group "Nightly" of
# four servers: vsftpd (FTP), sshd (SFTP), an entry without a remote folder
# and one on a closed port. The right side's address-book button switches
# its tab to the group's batch list; three files with names beyond ASCII are
# dragged with the mouse from the left side onto the list. They reach both
# reachable servers byte for byte, the closed port's row ends in error and
# the log under the list gets its line. The batch view's own button leaves
# batch mode: the tab shows its file pane again.
#
#   bash tests/e2e/batch_upload.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init batch-upload "$@"
need_peers vsftpd /usr/sbin/sshd ssh-keygen sqlite3

# Slow enough on the FTP side for the running rows to be photographed.
export FTP_MAX_RATE=$((512 * 1024))
start_vsftpd
start_sshd
start_display
fresh_home

OUTBOX="$HOME/outbox"
NAMES=("Überweisung März.bin" "café crème.pdf" "данные отчёт.dat")
mkdir -p "$OUTBOX"
for i in 0 1 2; do head -c $((900000 + i * 40961)) /dev/urandom >"$OUTBOX/${NAMES[$i]}"; done

# The group, written into the store a first start made.
batch_upload_first_start
CLOSED_PORT="$(free_port)"
GROUP="$(batch_upload_group Nightly)"
batch_upload_entry "$GROUP" vsftpd "127.0.0.1:$FTP_PORT" 0 /
batch_upload_entry "$GROUP" sshd "127.0.0.1:$SSH_PORT" 1 "$SSH_ROOT"
batch_upload_entry "$GROUP" "no folder" "127.0.0.1:$FTP_PORT" 0 ""
batch_upload_entry "$GROUP" closed "127.0.0.1:$CLOSED_PORT" 0 /

batch_upload_start
WID="$BATCH_WID"
xdotool windowmove "$WID" 20 20 windowsize "$WID" 1300 760
sleep 1
RIGHT="$(right_side_x "$WID")"
shot "$WID" batch-upload-window
# The left side into the outbox: its name typed, Return opens it.
batch_upload_open_folder "$WID" outbox
# The right side's button, then the group.
batch_upload_enter "$WID" "$RIGHT" Up batch-upload-menu
shot "$WID" batch-upload-list

# The three files chosen on the left and dragged onto the list.
click "$WID" 80 "$ROW_Y0"
FIRST_Y="$(chosen_row_wait 10 "$WID" 400)" || fail "a click did not choose the first file"
keys "$WID" ctrl+a
# The highlight covers the three rows: its middle is the second row's.
all_chosen() { [ "$(chosen_row_y "$WID" 400)" -ge $((FIRST_Y + ROW_H - 3)) ]; }
wait_for 10 all_chosen || fail "the three files were not all chosen ($FIRST_Y, $(chosen_row_y "$WID" 400))"
batch_upload_log_before "$WID" "$RIGHT"
drag "$WID" 80 "$ROW_Y0" $((RIGHT + 200)) 300
# The SFTP server's key is new: the question is answered with "Connect".
QUEUE="$(new_window "$WID" '^Transfer Manager')"
batch_upload_question batch-upload-host-key "$WID" "$QUEUE"
sent() { grep -q '"STOR ' "$FTP_LOG" 2>/dev/null; }
wait_for 30 sent || fail "no upload started"
sleep 1
snap "$WID" batch-upload-running
arrived() {
    local name
    for name in "${NAMES[@]}"; do
        cmp -s "$OUTBOX/$name" "$FTP_ROOT/$name" && cmp -s "$OUTBOX/$name" "$SSH_ROOT/$name" || return 1
    done
}
wait_for 60 arrived || fail "not every file reached both servers: $(ls "$FTP_ROOT" "$SSH_ROOT")"
batch_upload_wait_log "$WID" "$RIGHT"
shot "$WID" batch-upload-logged
[ "$(find "$FTP_ROOT" -type f | wc -l)" -eq 3 ] || fail "the FTP server holds other files: $(ls -R "$FTP_ROOT")"
[ "$(find "$SSH_ROOT" -type f | wc -l)" -eq 3 ] || fail "the SFTP server holds other files: $(ls -R "$SSH_ROOT")"

# Leaving batch mode gives the tab its file pane back.
batch_upload_leave "$WID" "$RIGHT"
shot "$WID" batch-upload-left
quit_app "$WID"
echo "PASS"
