#!/bin/bash
# Journey: a 256 MiB file is copied from the server's side and pasted onto
# the local side, stopped half way in the queue's window and started again: the
# download resumes where it stopped and the result is byte-identical, and the
# local side shows the file without a refresh.
#
#   bash tests/e2e/download_resume.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init download-resume "$@"
need_peers vsftpd

# 20 MiB a second: about 13 s for the file, time to stop it half way.
export FTP_MAX_RATE=$((20 * 1024 * 1024))
start_vsftpd
SIZE=$((256 * 1024 * 1024))
server_file "$FTP_ROOT" big.bin "$SIZE"
start_display
fresh_home
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"

prefs TQOpen   # the queue's window opens with the program
start_app "ftp://$TARVO_TEST_USER@127.0.0.1:$FTP_PORT/"
WID="$(app_window '^(Tarvo FTP|FTP: )')"
listed() { grep -q '"226 Directory send OK."' "$FTP_LOG" 2>/dev/null; }
wait_for 30 listed || fail "the server's folder was never listed"

QUEUE="$(new_window "$WID" '^Transfer Manager')"
xdotool windowmove "$QUEUE" 100 200 windowsize "$QUEUE" 900 500
# The right side's only row, pasted into the left side's empty space.
RIGHT="$(right_side_x "$WID")"
click "$WID" $((RIGHT + 80)) "$ROW_Y0"
keys "$WID" ctrl+c
click "$WID" 150 450
keys "$WID" ctrl+v
LOCAL="$HOME/big.bin"
# The file being written, under its own name or a temporary one beside it.
local_size() { { stat -c %s "$HOME"/big.bin* 2>/dev/null || true; echo 0; } | sort -n | tail -n1; }
local_files() { ls -a "$HOME" | grep big || true; }
half_way() { [ "$(local_size)" -ge $((SIZE / 2)) ]; }
wait_for 40 half_way || fail "the download never got half way: $(local_size) bytes"
snap "$QUEUE" download-resume-running
# The server's pane shows the queue's progress in its status line.
snap "$WID" download-resume-pane-status

# Stop: the queue's Stop button (top left of its window).
click "$QUEUE" 28 19
stopped() { local a; a="$(local_size)"; sleep 0.5; [ "$a" -eq "$(local_size)" ]; }
wait_for 20 stopped || fail "the download did not stop"
STOPPED_AT="$(local_size)"
echo "stopped at $STOPPED_AT bytes in: $(local_files)"
[ "$STOPPED_AT" -lt "$SIZE" ] || fail "the download finished before it was stopped"
shot "$QUEUE" download-resume-stopped

# Start again from the row's menu: its first item that can be chosen.
click "$QUEUE" 100 89 3
sleep 0.5
xdotool key Down Return
# The partial file is there: the file-exists sheet asks, and Resume (just
# before the default Replace) carries on where the download stopped.
wait_for 20 window_beside "$WID" "$QUEUE" >/dev/null || fail "no question about the partial file"
EXISTS="$(window_beside "$WID" "$QUEUE")"
shot "$EXISTS" download-resume-exists
keys "$EXISTS" shift+Tab space
wait_for 10 window_gone "$EXISTS" || fail "the file-exists sheet stayed after Resume"
done_() { [ "$(local_size)" -eq "$SIZE" ] && cmp -s "$LOCAL" "$FTP_ROOT/big.bin"; }
wait_for 60 done_ || fail "the download did not finish byte-identical: $(local_size) bytes"
grep -q "\"REST [1-9]" "$FTP_LOG" || fail "the download started again from the beginning (no REST)"
shot "$QUEUE" download-resume-done

# The local side lists the file by itself (no refresh; the folder's changes
# come in within a few seconds): as many rows as the home folder holds, from
# the first row (Home) to the last (End, the file).
click "$WID" 150 450
shown_rows() {
    local first last
    keys "$WID" End
    sleep 0.3
    last="$(chosen_row_y "$WID" 80)" || return 1
    keys "$WID" Home
    sleep 0.3
    first="$(chosen_row_y "$WID" 80)" || return 1
    echo $(( (last - first) / ROW_H + 1 ))
}
all_listed() { [ "$(shown_rows)" = "$(ls -A "$HOME" | wc -l)" ]; }
wait_for 15 all_listed ||
    fail "the local side shows $(shown_rows) rows for the $(ls -A "$HOME" | wc -l) items of its folder"
keys "$WID" End
shot "$WID" download-resume-local-side
quit_app "$WID"
echo "PASS"
