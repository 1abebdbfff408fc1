#!/bin/bash
# Journey: the address book's extras. A local folder becomes a favourite
# from the left pane's favourites button (its menu, then the naming sheet);
# another address book, exported as a ZIP archive, is imported through the
# address book's Import sheet; and the imported server's remote folder is
# chosen by browsing the loopback vsftpd in the editor's browse sheet (the
# imported copy has no password: the login sheet asks for it). Each sheet is
# photographed; the favourite, the imported server and its chosen folder are
# read back from the user defaults and the store.
#
#   bash tests/e2e/address_book_extras.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init address-book-extras "$@"
need_peers vsftpd sqlite3 zip

start_vsftpd
mkdir -p "$FTP_ROOT/pub/releases" "$FTP_ROOT/incoming"
server_file "$FTP_ROOT" "README.txt"
start_display
fresh_home
mkdir -p "$HOME/Projects"
mkdir -p "$XDG_CONFIG_HOME/Tarvo FTP"
cat >"$(PREFS_FILE)" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>ABinWindow</key><true/></dict></plist>
PLIST

named() { xdotool search --all --onlyvisible --pid "$APP_PID" --name "$1" 2>/dev/null | head -n1; }
has_named() { [ -n "$(named "$1")" ]; }

start_app
WID="$(app_window '^Tarvo FTP')"
xdotool windowsize "$WID" 1200 700
xdotool windowmove "$WID" 40 40
sleep 1
shot "$WID" extras-window

# ---- a favourite folder from the left pane's favourites button
has_popup() { xdotool search --all --onlyvisible --pid "$APP_PID" --name '.*' 2>/dev/null | wc -l | grep -qv '^1$'; }
click "$WID" 584 103 3 # a right click: the command menu
wait_for 10 has_popup || fail "the favourites menu did not open"
sleep 0.5
import -window root "$ARTIFACTS/extras-favorites-menu.png" && echo "screenshot: $ARTIFACTS/extras-favorites-menu.png"
xdotool key --clearmodifiers Down Return
wait_for 20 has_named '^New Favorite$' || fail "the naming sheet did not open"
SHEET="$(named '^New Favorite$')"
shot "$SHEET" extras-favorite-naming
# The folder's own name is proposed; OK takes it.
keys "$SHEET" Return
favourite_kept() {
    /usr/bin/python3 - "$(PREFS_FILE)" "$HOME" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    favors = plistlib.load(f).get("LocalFavors", [])
sys.exit(0 if favors and favors[0] == {"Name": "home", "PathN": sys.argv[2]} else 1)
PY
}
wait_for 10 favourite_kept || fail "the favourite was not stored first in LocalFavors: $(/usr/bin/python3 -c "import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb')))" "$(PREFS_FILE)" 2>&1)"
click "$WID" 584 103 3 # a right click: the command menu
wait_for 10 has_popup || fail "the favourites menu did not open again"
sleep 0.5
import -window root "$ARTIFACTS/extras-favorites-menu-after.png" && echo "screenshot: $ARTIFACTS/extras-favorites-menu-after.png"
xdotool key Escape

# ---- another address book, exported as a ZIP, imported through the Import sheet
STORE="$(DATA_DIR)/Bookmark"
mkdir -p "$WORK/other"
sqlite3 "$STORE" ".backup '$WORK/other/Bookmark'"
sqlite3 "$WORK/other/Bookmark" <<SQL
INSERT INTO TreeNode(kind, name, date, sortIndex, isEditable) VALUES(0, 'Partners', 0, 50, 1);
INSERT INTO TreeNode(kind, name, date, parent, address, user, protocol, passive, rfolder)
  VALUES(1, 'Loopback vsftpd', 0, (SELECT id FROM TreeNode WHERE kind = 0 AND name = 'Partners'),
         '127.0.0.1:$FTP_PORT', '$TARVO_TEST_USER', 0, 1, '');
SQL
(cd "$WORK/other" && zip -q ../partners.zip Bookmark)

keys "$WID" ctrl+b
wait_for 20 has_named '^Address Book$' || fail "the address book did not open"
AB="$(named '^Address Book$')"
xdotool windowsize "$AB" 820 520
xdotool windowmove "$AB" 100 80
sleep 1
shot "$AB" extras-address-book
# Options, then its last item: Import.
IMPORT="$(whole_address_book_import "$AB" "$WORK/partners.zip" "$WID")"
sleep 1
shot "$IMPORT" extras-import-sheet
click "$IMPORT" 40 53
sleep 0.8
shot "$IMPORT" extras-import-partners
click "$IMPORT" 307 336
imported() {
    [ "$(sqlite3 "$STORE" "SELECT count(*) FROM TreeNode s JOIN TreeNode g ON s.parent = g.id
        WHERE s.kind = 1 AND s.name = 'Loopback vsftpd' AND g.kind = 0 AND g.name = 'Partners'
        AND s.address = '127.0.0.1:$FTP_PORT'" 2>/dev/null)" = 1 ]
}
wait_for 10 imported || fail "the server was not imported into a Partners group"
sleep 1
shot "$AB" extras-address-book-imported

# ---- the imported server's remote folder, chosen by browsing the server
click "$AB" 60 187
sleep 0.8
click "$AB" 320 62
sleep 0.5
click "$AB" 236 19
sleep 1
shot "$AB" extras-server-editor
click "$AB" 678 228
wait_for 20 has_named '^Choose a Remote Folder$' || fail "the browse sheet did not open"
BB="$(named '^Choose a Remote Folder$')"
# The imported copy has no password on this computer: the login sheet asks.
other_than() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name '.*' 2>/dev/null); do
        case " $* " in *" $id "*) ;; *) echo "$id"; return 0 ;; esac
    done
    return 1
}
has_login() { other_than "$WID" "$AB" "$BB" >/dev/null; }
wait_for 30 has_login || fail "no login sheet for the server without a password"
LOGIN="$(other_than "$WID" "$AB" "$BB")"
sleep 0.5
shot "$LOGIN" extras-browse-login
click "$LOGIN" 182 70
type_text "$LOGIN" "$TARVO_TEST_PASSWORD"
keys "$LOGIN" Return
listed() { grep -q '"226' "$FTP_LOG" 2>/dev/null; }
wait_for 30 listed || fail "the browse sheet never listed the server"
sleep 1.5
shot "$BB" extras-browse-sheet
# The second row, pub (the rows start below the column titles, at 57).
click "$BB" 70 $((57 + ROW_H + ROW_H / 2))
sleep 0.5
shot "$BB" extras-browse-selected
click "$BB" 382 396
chosen() {
    [ "$(sqlite3 "$STORE" "SELECT rfolder FROM TreeNode WHERE kind = 1 AND name = 'Loopback vsftpd'" 2>/dev/null)" = /pub ]
}
wait_for 10 chosen || fail "the chosen folder was not written to the entry"
wait_for 10 bash -c "! xdotool search --all --onlyvisible --name '^Choose a Remote Folder$' >/dev/null 2>&1" ||
    fail "the browse sheet stayed open after Choose"
sleep 0.5
shot "$AB" extras-editor-chosen
# The editor's Cancel leaves the written folder as it is.
click "$AB" 594 494
sleep 0.5
chosen || fail "cancelling the editor lost the chosen folder"
quit_app "$WID"
