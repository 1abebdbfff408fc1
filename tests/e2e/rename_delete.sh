#!/bin/bash
# Journey: a file renamed and a file deleted on each side, the local and the
# server's; the history log window lists what was done, and neither the
# trace drawer nor the trace files ever show the password.
#
#   bash tests/e2e/rename_delete.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init rename-delete "$@"
need_peers vsftpd
start_vsftpd
server_file "$FTP_ROOT" "old-remote.txt"
server_file "$FTP_ROOT" "doomed-remote.txt"
server_file "$FTP_ROOT" "README.txt"
start_display
fresh_home
echo "local" >"$HOME/old-local.txt"
echo "local" >"$HOME/doomed-local.txt"
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"
# The history log records.
mkdir -p "$XDG_CONFIG_HOME/Tarvo FTP"
cat >"$(PREFS_FILE)" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>historyLog</key><true/></dict></plist>
PLIST

start_app "ftp://$TARVO_TEST_USER@127.0.0.1:$FTP_PORT/"
WID="$(app_window '^(Tarvo FTP|FTP: )')"
listed() { grep -q '"226 Directory send OK."' "$FTP_LOG" 2>/dev/null; }
wait_for 30 listed || fail "the server's folder was never listed"
RIGHT="$(right_side_x "$WID")"

# select_by_name X NAME: a click into the side's empty space at X gives it
# the keys, the first letters of NAME select its row.
select_by_name() {
    SIDE_X="$1"
    click "$WID" "$1" 450
    focus "$WID"
    xdotool type --delay 30 "$2"
}
rename_to() {
    rename_key "$WID" "$SIDE_X"
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    xdotool key Return
}
# delete_selected: the Delete key; a question, when one comes, is answered
# with its default button.
delete_selected() {
    xdotool key Delete
    local ask
    if wait_for 5 _other_window "$WID" >/dev/null; then
        ask="$(_other_window "$WID")"
        shot "$ask" "rename-delete-question-$1"
        keys "$ask" Return
        wait_for 10 window_gone "$ask" || fail "the delete question stayed"
    fi
}

# The local side.
select_by_name 100 "old-l"
rename_to "new-local.txt"
wait_for 10 test -f "$HOME/new-local.txt" || fail "the local file was not renamed"
[ ! -e "$HOME/old-local.txt" ] || fail "the old local name stayed"
select_by_name 100 "doomed-l"
delete_selected local
gone_local() { [ ! -e "$HOME/doomed-local.txt" ]; }
wait_for 10 gone_local || fail "the local file was not deleted"

# The server's side.
select_by_name $((RIGHT + 100)) "old-r"
rename_to "new-remote.txt"
wait_for 10 test -f "$FTP_ROOT/new-remote.txt" || fail "the server's file was not renamed"
[ ! -e "$FTP_ROOT/old-remote.txt" ] || fail "the old name stayed on the server"
select_by_name $((RIGHT + 100)) "doomed-r"
delete_selected remote
gone_remote() { [ ! -e "$FTP_ROOT/doomed-remote.txt" ]; }
wait_for 10 gone_remote || fail "the server's file was not deleted"
# A row renamed and then deleted: the question names it as it reads now
# (its picture is looked at), and the renamed file goes.
lists() { grep -c '"226 Directory send OK."' "$FTP_LOG" 2>/dev/null || true; }
LISTS="$(lists)"
relisted() { [ "$(lists)" -gt "$LISTS" ]; }
select_by_name $((RIGHT + 100)) "READ"
rename_to "LUEMINUT.txt"
wait_for 10 test -f "$FTP_ROOT/LUEMINUT.txt" || fail "the server's README.txt was not renamed"
wait_for 10 relisted || fail "the folder was not listed again after the rename"
select_by_name $((RIGHT + 100)) "LUEM"
delete_selected renamed
gone_renamed() { [ ! -e "$FTP_ROOT/LUEMINUT.txt" ]; }
wait_for 10 gone_renamed || fail "the renamed file was not deleted"
grep -q '"RNFR old-remote.txt"\|"RNFR /old-remote.txt"' "$FTP_LOG" || fail "the server saw no rename"
grep -q '"DELE' "$FTP_LOG" || fail "the server saw no delete"
shot "$WID" rename-delete-window

# The history log lists the renames and the deletes.
keys "$WID" ctrl+shift+h
HL="$(new_window "$WID" '^History Log$')"
xdotool windowmove "$WID" 1280 0   # the connection window steps aside for the pictures
xdotool windowmove "$HL" 0 0 windowsize "$HL" 900 420
shot "$HL" rename-delete-history
HISTORY="$(DATA_DIR)/HistoryLog"
recorded() { sqlite3 "file:$HISTORY?mode=ro" .dump 2>/dev/null | grep -F -- "$1" >/dev/null; }
for name in new-remote.txt doomed-remote.txt; do
    wait_for 10 recorded "$name" || fail "the history has no record of $name"
done

# The trace: the window's trace drawer (the window grows by it at its
# bottom), and the files behind it, without the password.
xdotool windowmove "$HL" 1280 0
xdotool windowmove "$WID" 0 0 windowsize "$WID" 1000 540
wait_for 10 at_size "$WID" "0 0 1000 540" || fail "the connection window kept its size"
keys "$WID" ctrl+alt+t
drawer_open() { [ "$(window_geometry "$WID" | cut -d' ' -f4)" -gt 540 ]; }
wait_for 10 drawer_open || fail "the trace drawer did not open: $(window_geometry "$WID")"
shot "$WID" rename-delete-trace
found=0
for f in "$XDG_CACHE_HOME"/Tarvo\ FTP/trace.*; do
    [ -f "$f" ] || continue
    found=1
    ! grep -qa "$TARVO_TEST_PASSWORD" "$f" || fail "the trace file $f holds the password"
    grep -qa "RNFR" "$f" || fail "the trace file $f lacks the rename"
done
[ "$found" -eq 1 ] || fail "no trace file was written"
xdotool windowmove "$WID" 0 0
! grep -qa "$TARVO_TEST_PASSWORD" "$WORK/app.log" || fail "the program's output holds the password"
quit_app "$WID"
echo "PASS"
