#!/bin/bash
# Journey: a folder of 200 files is dragged with the mouse from the local
# (left) side onto the server's (right) side, under the window manager. The
# transfer queue's window shows the rows; every file arrives on the server's
# disk byte for byte, the text files among them with their LF, CR LF and lone
# CR line ends as they were (no line-end conversion is asked for).
#
#   bash tests/e2e/upload_folder.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init upload-folder "$@"
need_peers vsftpd

start_vsftpd
start_display
fresh_home
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"
# The folder: 160 files of 1 to 64 KiB and 40 short text files.
mkdir -p "$HOME/batch"
for i in $(seq -w 1 160); do head -c $(( (RANDOM % 64 + 1) * 1024 )) /dev/urandom >"$HOME/batch/file-$i.bin"; done
for i in $(seq -w 1 40); do printf 'n%s\nr\r\nc\r' "$i" >"$HOME/batch/note-$i.txt"; done

prefs TQOpen   # the queue's window opens with the program
start_app "ftp://$TARVO_TEST_USER@127.0.0.1:$FTP_PORT/"
WID="$(app_window '^(Tarvo FTP|FTP: )')"
listed() { grep -q '"226 Directory send OK."' "$FTP_LOG" 2>/dev/null; }
wait_for 30 listed || fail "the server's folder was never listed"
shot "$WID" upload-folder-before

QUEUE="$(new_window "$WID" '^Transfer Manager')"
xdotool windowmove "$QUEUE" 100 200 windowsize "$QUEUE" 900 500
RIGHT="$(right_side_x "$WID")"
# A click into the left side's empty space, the folder's name typed: its row
# is chosen (the rows above it differ from one home folder to another) and
# found by its highlight.
click "$WID" 80 450
focus "$WID"
xdotool type --delay 30 batch
BATCH_Y="$(chosen_row_wait 10 "$WID" 80)" || fail "typing the folder's name did not choose its row"
shot "$WID" upload-folder-chosen
# The row dragged with the mouse onto the empty space of the server's side.
drag "$WID" 80 "$BATCH_Y" $((RIGHT + 200)) 450
arrived() { [ "$(find "$FTP_ROOT/batch" -type f 2>/dev/null | wc -l)" -eq 200 ] && same_tree "$HOME/batch" "$FTP_ROOT/batch"; }
started() { grep -q '"STOR ' "$FTP_LOG"; }
wait_for 20 started || fail "no upload started"
# The badge over the server's side counts the one item queued, and fades.
snap "$WID" upload-folder-badge
shot "$QUEUE" upload-folder-queue
wait_for 60 arrived || fail "not every file arrived as it was: $(find "$FTP_ROOT/batch" -type f 2>/dev/null | wc -l) of 200 there, $(diff -rq "$HOME/batch" "$FTP_ROOT/batch" 2>&1 | head -3)"
shot "$QUEUE" upload-folder-done
[ "$(grep -c '"STOR ' "$FTP_LOG")" -eq 200 ] || fail "the server was sent $(grep -c '"STOR ' "$FTP_LOG") files, not 200"
shot "$WID" upload-folder-after

# ---- The same folder a second time: what exists on the server is a
# question. "Skip" with "the same for all" leaves every file there as it was.
server_state() {
    (cd "$FTP_ROOT/batch" && find . -type f -print0 | sort -z | xargs -0 stat -c '%n %s %y' &&
        find . -type f -print0 | sort -z | xargs -0 md5sum)
}
STORED="$(grep -c '"STOR ' "$FTP_LOG")"
BEFORE="$(server_state)"
# New bytes on the local side, so that an overwrite would show in them too.
for file in "$HOME"/batch/*; do printf 'second' >>"$file"; done
click "$WID" 80 450
focus "$WID"
xdotool type --delay 30 batch
sleep 0.5
keys "$WID" ctrl+c
click "$WID" $((RIGHT + 200)) 450
keys "$WID" ctrl+v
# The sheet: a window of the program, titled with its name, beside the
# connection and queue windows.
_sheet() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$APP_PID" --name '^Tarvo FTP$' 2>/dev/null); do
        if [ "$id" != "$WID" ] && [ "$id" != "$QUEUE" ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
wait_for 30 _sheet >/dev/null || fail "no file-exists sheet appeared for the second upload"
SHEET="$(_sheet)"
shot "$SHEET" upload-folder-exists
LISTS="$(grep -c '"LIST' "$FTP_LOG")"
# "Skip", with "Apply to all" ticked as the sheet comes (the person's last
# choice, on at first): left of "Replace" in the sheet's bottom right corner.
read -r _ _ SHEET_W SHEET_H <<<"$(window_geometry "$SHEET")"
click "$SHEET" $((SHEET_W - 138)) $((SHEET_H - 24))
wait_for 20 window_gone "$SHEET" || fail "the file-exists sheet stayed after Skip"
# The skipped task ends; the server's side is listed again.
relisted() { [ "$(grep -c '"LIST' "$FTP_LOG")" -gt "$LISTS" ]; }
wait_for 30 relisted || fail "the server's folder was not listed again after the skipped upload"
! _sheet >/dev/null || fail "a second file-exists sheet came after Skip with Apply to all"
shot "$QUEUE" upload-folder-skipped
[ "$(grep -c '"STOR ' "$FTP_LOG")" -eq "$STORED" ] ||
    fail "the second upload sent $(( $(grep -c '"STOR ' "$FTP_LOG") - STORED )) files after Skip"
[ "$(server_state)" = "$BEFORE" ] || fail "the server's files changed although the upload was skipped"
quit_app "$WID"
echo "PASS"
