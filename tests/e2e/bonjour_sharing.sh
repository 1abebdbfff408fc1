#!/bin/bash
# Journey on a local network of its own (tests/netns/avahi_ns.sh: a network
# namespace with avahi-daemon on a private bus): two copies of the program,
# each with its own home. The first publishes its address book; the test
# reads its publishing port itself and finds no password, account, proxy or
# firewall key and no secret in any record. An SSH host announced with
# avahi-publish shows in the second copy's "Bonjour" group and goes when it
# is withdrawn; the second copy lists the first in its local-network group
# and expands it to the first's servers; the Bonjour window shows the
# first copy. Screenshots of each.
#
#   bash tests/e2e/bonjour_sharing.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${TARVO_AVAHI_ADDR:-}" ] && [ -z "${TARVO_AVAHI_SKIP:-}" ]; then
    exec bash "$HERE/../netns/avahi_ns.sh" bash "$0" "$@"
fi
[ -z "${TARVO_AVAHI_SKIP:-}" ] || { echo "SKIP: $TARVO_AVAHI_SKIP"; exit 0; }
source "$HERE/lib.sh"
e2e_init bonjour-sharing "$@"
command -v avahi-publish >/dev/null && command -v sqlite3 >/dev/null || skip "needs avahi-utils and sqlite3"

start_display

# home_of NAME: the environment of one copy, its home made on first use.
home_of() {
    export HOME="$WORK/home-$1"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
    export XDG_RUNTIME_DIR="$WORK/runtime-$1"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    export QT_QPA_PLATFORM=xcb
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-session-bus"
}
defaults() {
    mkdir -p "$XDG_CONFIG_HOME/Tarvo FTP"
    cat >"$XDG_CONFIG_HOME/Tarvo FTP/UserDefaults.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>ABinWindow</key><true/>$1</dict></plist>
PLIST
}
STORE_OF() { echo "$XDG_DATA_HOME/Tarvo FTP/Bookmark"; }

# ---- the first copy: two servers of its own, publishing on a port above 40000
PAB_PORT=$((40000 + RANDOM % 20000))
SECRET="HttpS3cret$RANDOM"
home_of a
defaults "<key>pAB</key><true/><key>Prefs</key><dict><key>PABPort</key><integer>$PAB_PORT</integer></dict>"
start_app
WID_A="$(app_window '^(Tarvo FTP|FTP: |Untitled)')"
store_made() { sqlite3 "$(STORE_OF)" "SELECT id FROM TreeNode WHERE sortIndex = 40" 2>/dev/null | grep -q .; }
wait_for 30 store_made || fail "the first copy made no address book"
quit_app "$WID_A"
MY="$(sqlite3 "$(STORE_OF)" "SELECT id FROM TreeNode WHERE sortIndex = 40")"
sqlite3 "$(STORE_OF)" "INSERT INTO TreeNode(kind, name, date, parent, address, user, protocol, passive, osType, http, encoding)
  VALUES (1, 'Lab FTP', 1, $MY, 'ftp.lab.test', 'alice', 0, 1, 1, 'http://web:$SECRET@www.lab.test/', 134217984),
         (1, 'Lab SFTP', 2, $MY, 'sftp.lab.test:2222', 'bob', 1, 0, 1, '', 134217984)"
start_app
APP_A="$APP_PID"
WID_A="$(app_window '^(Tarvo FTP|FTP: |Untitled)')"
listening() { ss -ltn "sport = :$PAB_PORT" | grep -q LISTEN; }
wait_for 30 listening || fail "the first copy does not publish on port $PAB_PORT"
announced() { avahi-browse -rpt _tarvoftp._tcp 2>/dev/null | grep "txtTarvo=----$PAB_PORT" >/dev/null; }
wait_for 30 announced || fail "the first copy's service text never named its port: $(avahi-browse -rpt _tarvoftp._tcp 2>&1)"

# ---- what goes on the wire
/usr/bin/python3 - "$TARVO_AVAHI_ADDR" "$PAB_PORT" "$SECRET" >"$WORK/wire.txt" <<'PY' || fail "the published records: $(cat "$WORK/wire.txt")"
import plistlib, socket, struct, sys
addr, port, secret = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode()
s = socket.create_connection((addr, port), timeout=10)
data = b""
while True:
    chunk = s.recv(65536)
    if not chunk:
        break
    data += chunk
names = []
while data:
    n = struct.unpack(">I", data[:4])[0]
    frame, data = data[4:4 + n], data[4 + n:]
    assert secret not in frame, "a secret went out"
    record = plistlib.loads(frame)
    for key in ("pass", "acc", "proxy", "fire"):
        assert key not in record, "key %s went out" % key
    assert record["HttpUrl"].rstrip(b"\0") in (b"http://www.lab.test/", b""), record["HttpUrl"]
    names.append(record["name"])
assert sorted(names) == ["Lab FTP", "Lab SFTP"], names
print("records:", names)
PY
cat "$WORK/wire.txt"

# ---- the second copy: its Bonjour group and the first copy's servers
avahi-publish -s "lab-shell" _ssh._tcp 2222 >"$WORK/publish-ssh.log" 2>&1 &
SSH_PUB=$!
track "$SSH_PUB"
home_of b
defaults ""
start_app
APP_B="$APP_PID"
WID_B="$(app_window '^(Tarvo FTP|FTP: |Untitled)')"
xdotool windowmove "$WID_B" 500 80
open_book() {
    keys "$WID_B" ctrl+b
    wait_for 8 has_window '^Address Book$'
}
wait_for 30 open_book || fail "the address book did not open"
AB="$(app_window '^Address Book$')"
xdotool windowsize "$AB" 820 520 windowmove "$AB" 40 40
sleep 0.5
# The groups: the local network first, then "Bonjour".
eval "$(xdotool getwindowgeometry --shell "$AB")"
pick_group() {
    xdotool mousemove "$((X + 60))" "$((Y + 80))" click 1
    sleep 0.3
    xdotool key --clearmodifiers Home
    local i
    for ((i = 0; i < $1; i++)); do xdotool key --clearmodifiers Down; done
    sleep 0.8
}
pick_group 1
sleep 3
shot "$AB" bonjour-group
kill "$SSH_PUB"
sleep 3
shot "$AB" bonjour-group-withdrawn
pick_group 0
sleep 3
shot "$AB" local-network-peers
# The peer's row is the outline's first (where the server list was): a
# click and Right expand it, which reads the first copy's records.
reads() { ss -Htn state time-wait "sport = :$PAB_PORT" 2>/dev/null | wc -l; }
BEFORE="$(reads)"
served() { [ "$(reads)" -gt "$BEFORE" ]; }
expand_peer() {
    xdotool mousemove "$((X + 260))" "$((Y + 50))" click 1
    sleep 1
    xdotool key --clearmodifiers Right
    wait_for 5 served
}
wait_for 30 expand_peer || fail "the second copy never read the first copy's address book"
sleep 1
shot "$AB" local-network-peer-servers

# The Bonjour window from the Window menu's last item: it opens on the type
# chosen last, none yet, so on the first, FTP hosts (up its menu stays
# there), and a double click on one opens quick connect for FTP at the
# host's port.
avahi-publish -s "lab-files" _ftp._tcp 2121 >"$WORK/publish-ftp.log" 2>&1 &
track $!
APP_PID="$APP_B"
open_bonjour() {
    focus "$WID_B"
    xdotool key --clearmodifiers alt+w
    sleep 0.8
    xdotool key --clearmodifiers Up Return
    wait_for 8 has_window '^Bonjour$'
}
wait_for 40 open_bonjour || fail "the Bonjour window did not open"
BONJOUR="$(app_window '^Bonjour$')"
xdotool windowsize "$BONJOUR" 560 320 windowmove "$BONJOUR" 880 80
sleep 1
shot "$BONJOUR" bonjour-window-first-type
eval "$(xdotool getwindowgeometry --shell "$BONJOUR")"
# The service-type menu is the window's top row, before the outline
# (which has the focus): FTP is its first item.
focus "$BONJOUR"
xdotool key --clearmodifiers shift+Tab
sleep 0.3
xdotool key --clearmodifiers Up Up
sleep 3
shot "$BONJOUR" bonjour-window-ftp
sheet_up() { has_window '^Quick Connect'; }
open_quick_connect() {
    # The first row, below the menu and the column titles.
    double_click "$BONJOUR" 60 66
    wait_for 5 sheet_up
}
wait_for 30 open_quick_connect || fail "a double click on an FTP host opened no quick connect"
sleep 1
import -window root "$ARTIFACTS/bonjour-quick-connect.png" && echo "screenshot: $ARTIFACTS/bonjour-quick-connect.png"
