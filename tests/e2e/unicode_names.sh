#!/bin/bash
# Journey: folders and files named beyond ASCII (Latin letters, a symbol,
# Japanese) on an FTP and on an SFTP server, and names in Latin-1 bytes that
# are not UTF-8. The program shows them as they read, goes into a Japanese
# folder, filters the rows by a typed text and copies only what shows,
# downloads everything by copy and paste, uploads a file, renames and
# deletes on the server; each step is checked on the disks.
#
#   bash tests/e2e/unicode_names.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init unicode-names "$@"
need_peers vsftpd /usr/sbin/sshd ssh-keygen

SAUNA="Sauna_järvi_01.jpg"
HOLIDAY="Holiday pics ☀"
KANSIO="Ünïcødé kansio"
JAPAN="日本語フォルダ"
CAFE="$(printf 'caf\xe9.txt')"       # Latin-1 bytes on the server's disk
DEJA="$(printf 'd\xe9j\xe0 vu.txt')"
UPLOAD="Upload_lähetys ☀.jpg"
RENAMED="Järvi_uusi ☀.jpg"

# fill ROOT: the server's folder.
fill() {
    server_file "$1" "$SAUNA"
    server_file "$1" "$HOLIDAY/kuva ☀.txt"
    server_file "$1" "$KANSIO/Sauna_järvi_02.jpg"
    server_file "$1" "$JAPAN/日本語.txt"
    server_file "$1" "$CAFE"
    server_file "$1" "$DEJA"
}

export FTP_UTF8=YES   # the server offers UTF8 in its features
start_vsftpd
start_sshd
fill "$FTP_ROOT"
fill "$SSH_ROOT"
start_display
fresh_home
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"

# select_by_name WID X NAME: a click into the side's empty space at X gives
# it the keys, the first letters of NAME select its row.
select_by_name() {
    SIDE_X="$2"
    click "$1" "$2" 450
    focus "$1"
    xdotool type --delay 40 "$3"
}
rename_to() {
    rename_key "$WID" "$SIDE_X"
    xdotool key ctrl+a
    xdotool type --delay 30 "$1"
    xdotool key Return
}
# delete_selected WID NAME: the Delete key and its question's default button.
delete_selected() {
    xdotool key Delete
    local ask
    ask="$(other_window "$1")"
    shot "$ask" "unicode-names-delete-$2"
    keys "$ask" Return
    wait_for 10 window_gone "$ask" || fail "the delete question stayed"
}
gone() { [ ! -e "$1" ]; }
# The window's work has ended, as a person sees it: the toolbar's stop
# button (its red cross) is greyed out again.
pane_idle() { [ "$(pixels_of "$WID" 40 25 25 25 'r > 180 and g < 90 and b < 90')" -lt 20 ]; }

# connect URL KIND: the program started on the URL, the window's id in WID
# once its title names the server; a host-key question is answered Connect.
connect() {
    start_app "$1"
    WID="$(app_window '^(Tarvo FTP|FTP: |SFTP: )')"
    if [ "$2" = sftp ] && wait_for 10 _other_window "$WID" >/dev/null; then
        local ask
        ask="$(_other_window "$WID")"
        keys "$ask" Return
        wait_for 20 window_gone "$ask" || fail "the host-key question stayed"
    fi
    titled() { window_title "$WID" | grep -q "^$1: "; }
    wait_for 30 titled "${2^^}" || fail "the window never named the server: $(window_title "$WID")"
    sleep 2
    RIGHT="$(right_side_x "$WID")"
}

# journey KIND ROOT URL: one server's part of the journey.
journey() {
    local kind="$1" root="$2" url="$3"
    echo "uploaded over $kind" >"$HOME/$UPLOAD"

    # The listing reads right; the Japanese folder (the third row: folders
    # first, by name) opens and shows its file.
    connect "$url" "$kind"
    shot "$WID" "unicode-names-$kind-listed"
    click "$WID" $((RIGHT + 100)) $((ROW_Y0 + 2 * ROW_H))
    keys "$WID" Return
    sleep 3
    shot "$WID" "unicode-names-$kind-japanese-folder"
    quit_app "$WID"

    # The filter field filters the current side (the server's, once clicked)
    # to the rows whose names hold the typed text, case ignored beyond
    # ASCII; only those are copied.
    connect "$url" "$kind"
    click "$WID" $((RIGHT + 100)) 450
    local width
    width="$(window_geometry "$WID" | cut -d' ' -f3)"
    click "$WID" $((width - 130)) 37
    type_text "$WID" "JÄRVI"
    sleep 1
    shot "$WID" "unicode-names-$kind-filtered"
    click "$WID" $((RIGHT + 100)) 450
    keys "$WID" ctrl+a ctrl+c
    click "$WID" 150 450
    keys "$WID" ctrl+v
    wait_for 30 test -f "$HOME/$SAUNA" || fail "the filtered row $SAUNA was not copied: $(ls "$HOME" | tr '\n' ' ')"
    sleep 2
    [ ! -e "$HOME/café.txt" ] && [ ! -e "$HOME/$JAPAN" ] && [ ! -e "$HOME/$HOLIDAY" ] ||
        fail "rows the filter hides were copied: $(ls "$HOME" | tr '\n' ' ')"
    quit_app "$WID"
    rm -rf "${HOME:?}/$SAUNA" "$HOME/$KANSIO"

    # Every row of the server's side, copied and pasted onto the local side
    # (the home folder).
    connect "$url" "$kind"
    click "$WID" $((RIGHT + 100)) 450
    keys "$WID" ctrl+a ctrl+c
    click "$WID" 150 450
    keys "$WID" ctrl+v
    arrived() {
        [ -f "$HOME/$SAUNA" ] && [ -f "$HOME/$HOLIDAY/kuva ☀.txt" ] &&
            [ -f "$HOME/$KANSIO/Sauna_järvi_02.jpg" ] && [ -f "$HOME/$JAPAN/日本語.txt" ] &&
            [ -f "$HOME/café.txt" ] && [ -f "$HOME/déjà vu.txt" ]
    }
    wait_for 60 arrived || fail "the $kind download is incomplete: $(ls "$HOME" | tr '\n' ' ')"
    wait_for 20 cmp -s "$HOME/$SAUNA" "$root/$SAUNA" || fail "$SAUNA arrived changed"
    wait_for 20 cmp -s "$HOME/café.txt" "$root/$CAFE" || fail "the Latin-1 file arrived changed"
    sleep 1
    shot "$WID" "unicode-names-$kind-downloaded"

    # An upload: the local file copied and pasted onto the server's side.
    select_by_name "$WID" 150 "Upload"
    keys "$WID" ctrl+c
    click "$WID" $((RIGHT + 100)) 450
    keys "$WID" ctrl+v
    wait_for 30 test -f "$root/$UPLOAD" || fail "the upload did not arrive as $UPLOAD: $(ls "$root" | tr '\n' ' ')"
    # The server's file is there from the upload's first byte: its bytes are
    # compared once the upload had time to end.
    wait_for 20 cmp -s "$HOME/$UPLOAD" "$root/$UPLOAD" || fail "the upload arrived changed"

    # Renamed on the server: a UTF-8 name and a Latin-1 one.
    select_by_name "$WID" $((RIGHT + 100)) "Sauna"
    rename_to "$RENAMED"
    wait_for 15 test -f "$root/$RENAMED" || fail "$SAUNA was not renamed: $(ls "$root" | tr '\n' ' ')"
    gone "$root/$SAUNA" || fail "the old name $SAUNA stayed"
    select_by_name "$WID" $((RIGHT + 100)) "caf"
    rename_to "kahvila.txt"
    wait_for 15 test -f "$root/kahvila.txt" || fail "the Latin-1 file was not renamed: $(ls "$root" | tr '\n' ' ')"
    gone "$root/$CAFE" || fail "the Latin-1 name stayed"

    # Deleted on the server: a folder with a symbol in its name, a Latin-1 file.
    select_by_name "$WID" $((RIGHT + 100)) "Holi"
    delete_selected "$WID" "$kind-folder"
    wait_for 15 gone "$root/$HOLIDAY" || fail "the folder $HOLIDAY was not deleted"
    wait_for 15 pane_idle || fail "the delete never ended in the window"
    select_by_name "$WID" $((RIGHT + 100)) "d"
    delete_selected "$WID" "$kind-latin1"
    wait_for 15 gone "$root/$DEJA" || fail "the Latin-1 file was not deleted"
    [ -d "$root/$KANSIO" ] && [ -d "$root/$JAPAN" ] || fail "a folder that was not chosen is gone"
    sleep 1
    shot "$WID" "unicode-names-$kind-renamed-deleted"
    quit_app "$WID"
    # The home folder as before, for the next server.
    rm -rf "${HOME:?}/$SAUNA" "$HOME/$HOLIDAY" "$HOME/$KANSIO" "$HOME/$JAPAN" "$HOME/café.txt" \
        "$HOME/déjà vu.txt" "$HOME/$UPLOAD"
}

journey ftp "$FTP_ROOT" "ftp://$TARVO_TEST_USER@127.0.0.1:$FTP_PORT/"
# The server was told the names are UTF-8, and got them so, never encoded
# twice (its log shows every byte beyond ASCII as "?": a UTF-8 "ä" is two).
grep -q '"OPTS UTF8 ON"' "$FTP_LOG" || fail "the server was not told that the names are UTF-8"
grep -q '"CWD /\??\{21\}"' "$FTP_LOG" || fail "the Japanese folder was not asked for in UTF-8"
grep -q '"RNFR /\?Sauna_j??rvi_01.jpg"' "$FTP_LOG" || fail "the rename did not name $SAUNA in UTF-8"
journey sftp "$SSH_ROOT" "sftp://$TARVO_TEST_USER@127.0.0.1:$SSH_PORT/"
echo "PASS"
