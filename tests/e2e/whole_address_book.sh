#!/bin/bash
# Journey: the address book across two homes, on a local network of its own
# (tests/netns/avahi_ns.sh). In the first home a server named beyond ASCII
# is added in the editor with its password, and the address book is
# exported to a file: neither the archive nor the store inside it holds the
# password. A folder dropped with the mouse on the pane's favourites button
# becomes a favourite; the favourites menu takes the pane there; the side
# bar lists the desktop's places and the favourite, and its rows take the
# pane to them. A second copy in a fresh home imports the file (the import
# sheet lists the group's servers); its copy has no password. Both copies
# publish their address books: each reads the other's, and an entry of the
# first is dragged into the second's My Servers, again without a password.
#
#   bash tests/e2e/whole_address_book.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${TARVO_AVAHI_ADDR:-}" ] && [ -z "${TARVO_AVAHI_SKIP:-}" ]; then
    exec bash "$HERE/../netns/avahi_ns.sh" bash "$0" "$@"
fi
source "$HERE/lib.sh"
e2e_init whole-address-book "$@"
need_peers vsftpd sqlite3 unzip

start_vsftpd
start_display
SERVER="Kotipalvelin ☀ Äö"
FAVOURITE="Suosikki ★ ö"
PORT_A=$((40000 + RANDOM % 10000))
PORT_B=$((PORT_A + 1 + RANDOM % 9000))
publishing() { echo "<key>pAB</key><true/><key>Prefs</key><dict><key>PABPort</key><integer>$1</integer></dict>"; }
store() { echo "$XDG_DATA_HOME/Tarvo FTP/Bookmark"; }

# ---- the first home: a server with its password, added in the editor
whole_address_book_home a
HOME_A="$HOME"
whole_address_book_defaults "$(publishing "$PORT_A")"
mkdir -p "$HOME/$FAVOURITE/Sisältö"
echo "löydetty" >"$HOME/$FAVOURITE/löytö.txt"
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
PLACE="$WORK/Paikka ☀"
mkdir -p "$PLACE"
echo "paikalla" >"$PLACE/paikan tiedosto.txt"
echo "file://$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$PLACE") Paikka" \
    >"$XDG_CONFIG_HOME/gtk-3.0/bookmarks"
start_app
APP_A="$APP_PID"
WID_A="$(app_window '^Tarvo FTP')"
xdotool windowsize "$WID_A" 1200 700 windowmove "$WID_A" 0 0
AB="$(whole_address_book_open "$WID_A")"
whole_address_book_add_server "$AB" "$SERVER" "127.0.0.1:$FTP_PORT"
save_password_in_file "$WID_A" "$AB"
entry_a() {
    sqlite3 "$(store)" "SELECT count(*) FROM TreeNode WHERE kind = 1 AND name = '$SERVER'
        AND address = '127.0.0.1:$FTP_PORT' AND user = '$TARVO_TEST_USER'" 2>/dev/null | grep -q '^1$'
}
wait_for 10 entry_a || fail "the editor did not store the server: $(sqlite3 "$(store)" 'SELECT name, address FROM TreeNode WHERE kind = 1')"

# ---- the export: a file without the password
EXPORT="$WORK/Vienti ö.zip"
whole_address_book_options 2 "$AB" "$WID_A"
wait_for 20 window_beside "$WID_A" "$AB" >/dev/null || fail "Export opened no panel"
PANEL="$(window_beside "$WID_A" "$AB")"
sleep 0.5
shot "$PANEL" whole-ab-export-panel
keys "$PANEL" ctrl+a
xdotool type --delay 20 "$EXPORT"
xdotool key Return
wait_for 20 test -s "$EXPORT" || fail "no export was written"
mkdir -p "$WORK/unpacked"
unzip -q -d "$WORK/unpacked" "$EXPORT" || fail "the export is no ZIP archive"
[ -f "$WORK/unpacked/Bookmark" ] || fail "the export holds no Bookmark store: $(ls "$WORK/unpacked")"
[ "$(sqlite3 "$WORK/unpacked/Bookmark" "SELECT count(*) FROM TreeNode WHERE kind = 1 AND name = '$SERVER'")" = 1 ] ||
    fail "the exported store lacks the server"
for bytes in "$EXPORT" "$WORK/unpacked/Bookmark"; do
    if grep -qaF "$TARVO_TEST_PASSWORD" "$bytes"; then fail "$(basename "$bytes") holds the password"; fi
done

# ---- a favourite: the folder dragged onto the left pane's favourites button
xdotool windowmove "$AB" 770 470 # the address book steps aside
focus "$WID_A"
FOLDER_Y=$((ROW_Y0 + 3 * ROW_H)) # after .cache, .config and .local
FAVOR_X=584
drag "$WID_A" 96 "$FOLDER_Y" "$FAVOR_X" "$PATHBAR_Y"
favourite_kept() {
    /usr/bin/python3 - "$(PREFS_FILE)" "$HOME/$FAVOURITE" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    favors = plistlib.load(f).get("LocalFavors", [])
sys.exit(0 if any(f.get("PathN") == sys.argv[2] for f in favors) else 1)
PY
}
# The naming sheet proposes the folder's own name; OK takes it.
wait_for 10 has_window '^New Favorite$' || fail "the dropped folder opened no naming sheet"
SHEET="$(app_window '^New Favorite$')"
shot "$SHEET" whole-ab-favourite-naming
keys "$SHEET" Return
wait_for 10 favourite_kept || fail "the favourite was not stored in LocalFavors"
# A click on the button opens the favourites, the new one first: chosen, it
# takes the pane there.
click "$WID_A" "$FAVOR_X" "$PATHBAR_Y"
wait_for 10 window_beside "$WID_A" "$AB" >/dev/null || fail "the favourites menu did not open"
sleep 0.5
screen_shot "$WID_A" whole-ab-favourites-menu
xdotool key --clearmodifiers Down Return
# in_folder NAME ROW: typing NAME in the left pane chooses its row ROW (0 the
# first): the pane shows the folder that holds NAME there.
# PANE_X is where the pane begins in the window.
PANE_X=0
in_folder() {
    click "$WID_A" $((PANE_X + 300)) 600
    type_text "$WID_A" "$1"
    sleep 0.5
    local y
    y="$(chosen_row_y "$WID_A" $((PANE_X + 80)))" || return 1
    [ $(((y - ROW_Y0 + ROW_H / 2) / ROW_H)) -eq "$2" ]
}
# In the favourite's folder "löytö.txt" follows the folder; at home no row begins so.
wait_for 15 in_folder "löy" 1 || fail "the favourite did not take the pane to its folder"
shot "$WID_A" whole-ab-favourite-used

# ---- the side bar (View > Side Bar): the favourite and the desktop's places
open_menu "$WID_A" 2 "$AB"
xdotool key Down Down Down Down Return # Trace, Both Sides, Preview, Side Bar
sleep 1.5
shot "$WID_A" whole-ab-side-bar
# The bar's rows, above the panes' rows: the favourite first, under TARVO,
# marked (the pane shows it); then the place, under PLACES.
BAR_X=60
MARK_X=170 # right of the rows' names
FAVOURITE_ROW_Y=95 # rows 21 points tall, 3 apart, under their headings
PLACE_ROW_Y=141
PANE_X=200
marked_at() {
    local y
    y="$(side_bar_chosen_row_y "$WID_A" "$MARK_X" 72 2>/dev/null)" || return 1
    [ $((y - $1)) -gt -6 ] && [ $((y - $1)) -lt 6 ]
}
wait_for 10 marked_at "$FAVOURITE_ROW_Y" || fail "the side bar does not mark the favourite the pane shows"
click "$WID_A" "$BAR_X" "$PLACE_ROW_Y"
wait_for 15 in_folder "paikan" 0 || fail "the place did not take the pane to its folder"
marked_at "$PLACE_ROW_Y" || fail "the side bar does not mark the place the pane shows"
shot "$WID_A" whole-ab-side-bar-place
click "$WID_A" "$BAR_X" "$FAVOURITE_ROW_Y"
wait_for 15 in_folder "löy" 1 || fail "the side bar's favourite did not take the pane back to its folder"

# ---- a second copy in a fresh home imports the file
whole_address_book_home b
whole_address_book_defaults "$(publishing "$PORT_B")"
start_app
APP_B="$APP_PID"
WID_B="$(app_window '^Tarvo FTP')"
xdotool windowsize "$WID_B" 1000 600 windowmove "$WID_B" 560 380
AB_B="$(whole_address_book_open "$WID_B")"
IMPORT="$(whole_address_book_import "$AB_B" "$EXPORT" "$WID_B")"
sleep 1
shot "$IMPORT" whole-ab-import-sheet
# My Servers is the chosen group; the list beside it shows its server.
import -window "$IMPORT" "$WORK/import.png"
[ -n "$(label_centres "$WORK/import.png" 200 32 340 14 7)" ] ||
    fail "the import sheet lists no server beside the chosen group"
keys "$IMPORT" Return # Import Selected: the chosen group
imported() {
    [ "$(sqlite3 "$(store)" "SELECT count(*) FROM TreeNode s JOIN TreeNode g ON s.parent = g.id
        WHERE s.kind = 1 AND s.name = '$SERVER' AND s.address = '127.0.0.1:$FTP_PORT'
        AND s.user = '$TARVO_TEST_USER' AND g.kind = 0 AND g.name = 'My Servers'" 2>/dev/null)" = 1 ]
}
wait_for 10 imported || fail "the server was not imported into a My Servers group"
sleep 1
shot "$AB_B" whole-ab-imported
# No password reached this home: not in its store, no secrets at all.
if grep -qaF "$TARVO_TEST_PASSWORD" "$(store)"; then fail "the imported store holds the password"; fi
[ ! -e "$XDG_DATA_HOME/Tarvo FTP/secrets.plist" ] || fail "secrets were written in the second home"

# ---- both copies publish: each reads the other's address book
# reads PORT: how many of the publisher's connections on PORT have ended.
reads() { ss -Htn state time-wait "sport = :$1" 2>/dev/null | wc -l; }
announced() { [ "$(avahi-browse -rpt _tarvoftp._tcp 2>/dev/null | grep -c "txtTarvo=----")" -ge 2 ]; }
wait_for 30 announced || fail "the two copies were never both announced: $(avahi-browse -rpt _tarvoftp._tcp 2>&1)"
read_since() { [ "$(reads "$1")" -gt "$2" ]; }
OUTLINE_X=300
# read_peer AB PORT: in the book's local-network group (its first row), the
# outline's peers (each copy lists itself too) are read one by one with the
# keyboard's Right until the one publishing on PORT has been read; it stays
# the outline's current row.
read_peer() {
    local before
    before="$(reads "$2")"
    click "$1" 60 50
    sleep 1
    click "$1" "$OUTLINE_X" 50
    xdotool key --clearmodifiers Home Right
    wait_for 8 read_since "$2" "$before" && return 0
    # The other peer is the outline's last row, below the first one's entries.
    xdotool key --clearmodifiers End Right
    wait_for 8 read_since "$2" "$before"
}
APP_PID="$APP_A"
focus "$AB"
read_peer "$AB" "$PORT_B" || fail "the first copy never read the second's address book"
sleep 1
shot "$AB" whole-ab-peers-a
APP_PID="$APP_B"
focus "$AB_B"
read_peer "$AB_B" "$PORT_A" || fail "the second copy never read the first's address book"
sleep 1
shot "$AB_B" whole-ab-peers-b

# ---- the first copy's entry dragged into the second's My Servers
xdotool key --clearmodifiers Down # the peer's entry, below it
sleep 0.5
ENTRY_Y="$(ROW_Y0=40 chosen_row_y "$AB_B" $((OUTLINE_X + 200)))" || fail "no entry of the first copy was chosen"
MY_SERVERS_Y=165 # the first My Servers, the book's own
drag "$AB_B" "$OUTLINE_X" "$ENTRY_Y" 60 "$MY_SERVERS_Y"
copied() {
    [ "$(sqlite3 "$(store)" "SELECT count(*) FROM TreeNode s JOIN TreeNode g ON s.parent = g.id
        WHERE s.kind = 1 AND s.name = '$SERVER' AND s.address = '127.0.0.1:$FTP_PORT'
        AND s.user = '$TARVO_TEST_USER' AND g.sortIndex = 40" 2>/dev/null)" = 1 ]
}
wait_for 10 copied || fail "the dragged entry was not copied into My Servers: $(sqlite3 "$(store)" 'SELECT s.name, g.name FROM TreeNode s JOIN TreeNode g ON s.parent = g.id WHERE s.kind = 1')"
sleep 1
shot "$AB_B" whole-ab-peer-copied
[ -z "$(sqlite3 "$(store)" "SELECT hex(password) FROM TreeNode WHERE kind = 1 AND parent =
    (SELECT id FROM TreeNode WHERE sortIndex = 40)" 2>/dev/null)" ] || fail "the copy came with a password"
if grep -qaF "$TARVO_TEST_PASSWORD" "$(store)"; then fail "the second home's store holds the password"; fi
[ ! -e "$XDG_DATA_HOME/Tarvo FTP/secrets.plist" ] || fail "secrets were written in the second home"
quit_app "$WID_B"
APP_PID="$APP_A"
quit_app "$WID_A"
echo "PASS"
