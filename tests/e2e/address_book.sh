#!/bin/bash
# The real program under Xvfb with its address book, server editor, history
# log window and trace drawer: the first window connects to a vsftpd on
# loopback (an ftp:// address on the command line), the address book opens in
# its own window, a server is added in the editor, and the history window and
# the connection window's trace drawer show the connection. Without a keyring
# the first saved password asks before it goes to the private file. Escape on
# the editor's open protocol list closes the list only; Escape then discards a
# new entry and leaves none behind. Each window is
# photographed (kept as artefacts); the trace must not show the password, and
# the store must not hold it.
#
#   bash tests/e2e/address_book.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
PROGRAM="$1"
ARTIFACTS="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$ARTIFACTS"

# shellcheck disable=SC1091
source "$HERE/../peers/test_account.conf"
VSFTPD="$(command -v vsftpd || echo /usr/sbin/vsftpd)"
if [ "$(id -u)" -ne 0 ] || [ ! -x "$VSFTPD" ] || ! id "$TARVO_TEST_USER" >/dev/null 2>&1; then
    echo "SKIP: needs root, vsftpd and the test account (tests/peers/install_peers.sh)"
    exit 0
fi

WORK="$(mktemp -d /tmp/tarvo-e2e-ab-XXXXXX)"
XVFB_PID=""
APP_PID=""
FTP_PID=""
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$FTP_PID" ] && kill "$FTP_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -n "${DISPLAY:-}" ] && import -window root "$ARTIFACTS/address-book-failed.png" 2>/dev/null; [ -f "$WORK/app.log" ] && sed 's/^/  app: /' "$WORK/app.log" | tail -40 >&2; [ -f "$WORK/protocol.log" ] && tail -20 "$WORK/protocol.log" >&2; exit 1; }
wait_for() {
    local limit="$1"; shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# The server's folder, with a few entries to see.
ROOT="$WORK/ftproot"
chmod 755 "$WORK"  # the server's account reaches its folder through it
mkdir -p "$ROOT/incoming" "$ROOT/pub/releases" "$WORK/empty"
for name in README.txt notes.md server-listing.csv; do echo "$name" > "$ROOT/$name"; done
head -c 200000 /dev/zero > "$ROOT/archive.tar"
chown -R "$TARVO_TEST_USER" "$ROOT"
PORT="$(free_port)"
PASV="$(python3 "$HERE/free_ports.py" 8)" || fail "no free passive ports"
cat > "$WORK/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$PORT
background=NO
seccomp_sandbox=NO
secure_chroot_dir=$WORK/empty
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_root=$ROOT
chroot_local_user=YES
allow_writeable_chroot=YES
pasv_enable=YES
pasv_min_port=$PASV
pasv_max_port=$((PASV + 7))
connect_from_port_20=NO
pam_service_name=vsftpd
userlist_enable=NO
tcp_wrappers=NO
xferlog_enable=YES
log_ftp_protocol=YES
vsftpd_log_file=$WORK/protocol.log
CONF
"$VSFTPD" "$WORK/vsftpd.conf" >"$WORK/vsftpd.log" 2>&1 &
FTP_PID=$!
greets() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT" && read -r -t 2 line <&3 && [[ "$line" == 220* ]]) 2>/dev/null; }
wait_for 20 greets || fail "vsftpd did not start"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
wait_for 20 test -s "$WORK/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$WORK/display")"

export HOME="$WORK/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$HOME/Documents" "$HOME/Projects" "$XDG_RUNTIME_DIR"
echo "local file" > "$HOME/local-notes.txt"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
# No keyring, as on a desktop without one (see lib.sh's fresh_home).
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-session-bus"
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"

# Recording on, and the address book in a window of its own.
mkdir -p "$XDG_CONFIG_HOME/Tarvo FTP"
cat > "$XDG_CONFIG_HOME/Tarvo FTP/UserDefaults.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>historyLog</key><true/><key>ABinWindow</key><true/></dict></plist>
PLIST

"$PROGRAM" "ftp://$TARVO_TEST_USER@127.0.0.1:$PORT/" >"$WORK/app.log" 2>&1 &
APP_PID=$!

WID="$(timeout 30 xdotool search --sync --onlyvisible --name '^(Tarvo FTP|FTP: )' | head -n1)" || fail "no window appeared"
[ -n "$WID" ] || fail "no window appeared"
titled() { xdotool getwindowname "$WID" | grep -q "^FTP: 127.0.0.1"; }
wait_for 30 titled || fail "the title never named the server: $(xdotool getwindowname "$WID")"
listed() { grep -q '"LIST\|"MLSD' "$WORK/protocol.log" 2>/dev/null && grep -q '"226' "$WORK/protocol.log"; }
wait_for 30 listed || fail "the server was never asked for a listing"

# A window is photographed once two pictures in a row are the same.
shoot() {
    local wid="$1" shot="$2"
    rm -f "$WORK/a.png" "$WORK/b.png"
    steady() {
        import -window "$wid" "$WORK/a.png" 2>/dev/null || return 1
        [ "$(identify -format '%k' "$WORK/a.png" 2>/dev/null || echo 0)" -gt 20 ] || return 1
        if [ -f "$WORK/b.png" ] && cmp -s <(convert "$WORK/a.png" rgb:-) <(convert "$WORK/b.png" rgb:-); then
            cp "$WORK/a.png" "$shot"
            return 0
        fi
        mv "$WORK/a.png" "$WORK/b.png"
        return 1
    }
    wait_for 30 steady || fail "the window for $shot was never drawn steadily"
    echo "screenshot: $shot"
}
# Keys go to the connection window, whose menus hold the commands.
command_key() {
    xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowfocus --sync "$WID"
    sleep 0.3
    xdotool key --clearmodifiers "$1"
}
window_named() { xdotool search --onlyvisible --name "$1" | head -n1; }
# open_with KEY PATTERN: the key until a window named PATTERN shows (a key
# sent while the window was not yet focused is lost on a busy machine).
open_with() {
    local key="$1" pattern="$2" deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ]; do
        command_key "$key"
        wait_for 8 test -n "$(window_named "$pattern")" && return 0
    done
    return 1
}

# The address book, in its own window.
open_with ctrl+b '^Address Book$' || fail "the address book did not open"
AB="$(window_named '^Address Book$')"
xdotool windowsize "$AB" 820 520
xdotool windowmove "$AB" 60 60
sleep 0.5
shoot "$AB" "$ARTIFACTS/address-book-groups.png"
# A new server: the "Add Server" button, then its name, address, user and password.
eval "$(xdotool getwindowgeometry --shell "$AB")"
xdotool windowactivate --sync "$AB" 2>/dev/null || true
AB_X="$X" AB_Y="$Y"
click_at() { xdotool mousemove "$((AB_X + $1))" "$((AB_Y + $2))" click 1; sleep 0.3; }
click_at "${ADD_X:-118}" "${ADD_Y:-22}"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "Loopback FTP"
xdotool key Tab Tab Tab
xdotool type --delay 20 "127.0.0.1:$PORT"
xdotool key Tab
xdotool type --delay 20 "$TARVO_TEST_USER"
xdotool key Tab Tab
xdotool type --delay 20 "$TARVO_TEST_PASSWORD"
sleep 0.5
shoot "$AB" "$ARTIFACTS/server-editor.png"
xdotool key Return
# No keyring here: the first password saved asks first, naming the private
# file; "Save in File" (the default button) keeps it there.
question() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name '.*' 2>/dev/null); do
        [ "$id" = "$WID" ] || [ "$id" = "$AB" ] || { echo "$id"; return 0; }
    done
    return 1
}
has_question() { question >/dev/null; }
wait_for 10 has_question || fail "no question before the password went to a file"
Q="$(question)"
shoot "$Q" "$ARTIFACTS/password-file-question.png"
xdotool windowfocus --sync "$Q" 2>/dev/null || true
xdotool key Return
SECRETS="$XDG_DATA_HOME/Tarvo FTP/secrets.plist"
wait_for 10 test -f "$SECRETS" || fail "\"Save in File\" kept no password"
[ "$(stat -c %a "$SECRETS")" = "600" ] || fail "the password file is readable by others"
sleep 0.5
shoot "$AB" "$ARTIFACTS/address-book.png"
STORE="$XDG_DATA_HOME/Tarvo FTP/Bookmark"
has_entry() { sqlite3 "$STORE" "SELECT count(*) FROM TreeNode WHERE kind = 1 AND name = 'Loopback FTP' AND address = '127.0.0.1:$PORT'" 2>/dev/null | grep -q '^1$'; }
wait_for 10 has_entry || fail "the editor did not store the server"
if grep -qa "$TARVO_TEST_PASSWORD" "$STORE"; then fail "the store holds the password in the clear"; fi

# Escape on the editor's open protocol list closes the list only: the name
# typed stays, and OK stores it. Escape in a field then discards a new entry,
# which leaves no entry behind.
entries_named() { sqlite3 "$STORE" "SELECT count(*) FROM TreeNode WHERE kind = 1 AND name = '$1'" 2>/dev/null; }
xdotool windowactivate --sync "$AB" 2>/dev/null || true
click_at "${ADD_X:-118}" "${ADD_Y:-22}"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 60 "Järvi ☀ 日本"
xdotool key Tab Tab
xdotool key --clearmodifiers alt+Down
sleep 0.8
import -window root "$ARTIFACTS/server-editor-protocol-list.png" && echo "screenshot: $ARTIFACTS/server-editor-protocol-list.png"
xdotool key Escape
sleep 0.5
shoot "$AB" "$ARTIFACTS/server-editor-after-escape.png"
xdotool key --clearmodifiers shift+Tab shift+Tab End
xdotool type --delay 20 " 2"
xdotool key Return
# (xdotool's typing of a name beyond ASCII now and then drops a character)
kept() { [ "$(sqlite3 "$STORE" "SELECT count(*) FROM TreeNode WHERE kind = 1 AND name LIKE 'J%rvi%2'" 2>/dev/null)" = 1 ]; }
wait_for 10 kept || fail "Escape on the open protocol list lost the editor and what was typed"
[ "$(entries_named 'New Server')" = 0 ] || fail "an empty New Server entry was left behind"
click_at "${ADD_X:-118}" "${ADD_Y:-22}"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "Poistettava"
xdotool key Escape
sleep 0.8
shoot "$AB" "$ARTIFACTS/server-editor-cancelled.png"
[ "$(entries_named 'Poistettava')" = 0 ] || fail "the cancelled entry was stored"
[ "$(entries_named 'New Server')" = 0 ] || fail "cancelling a new entry left a New Server entry"

# The history log shows the login of the first window.
open_with ctrl+shift+h '^History Log$' || fail "the history log did not open"
HL="$(window_named '^History Log$')"
xdotool windowsize "$HL" 900 420
sleep 0.5
shoot "$HL" "$ARTIFACTS/history-log.png"
HISTORY="$XDG_DATA_HOME/Tarvo FTP/HistoryLog"
logged() { sqlite3 "$HISTORY" "SELECT count(*) FROM Log WHERE cmd = 3" 2>/dev/null | grep -q '^[1-9]'; }
wait_for 10 logged || fail "the history has no login"

# The trace of the connected pane, without the password: the Trace command
# opens the connection window's trace drawer (the window grows by it) and
# closes it again.
window_height() { eval "$(xdotool getwindowgeometry --shell "$WID")"; echo "$HEIGHT"; }
height_is() { [ "$(window_height)" = "$1" ]; }
height_changed() { ! height_is "$1"; }
# toggle_trace: the key until the window's height changes.
toggle_trace() {
    local before deadline=$((SECONDS + 30))
    before="$(window_height)"
    while [ "$SECONDS" -lt "$deadline" ]; do
        command_key ctrl+alt+t
        wait_for 8 height_changed "$before" && return 0
    done
    return 1
}
# The other windows step aside for the picture, and the window leaves room
# below it on the screen for the drawer to grow it.
xdotool windowunmap "$HL"
xdotool windowmove "$AB" 1280 60
xdotool windowsize "$WID" 1000 500
wait_for 10 height_is 500 || fail "the connection window was not made 500 high"
toggle_trace || fail "the trace drawer did not open"
sleep 0.5
shoot "$WID" "$ARTIFACTS/trace-drawer.png"
for f in "$XDG_CACHE_HOME"/Tarvo\ FTP/trace.*; do
    [ -f "$f" ] || continue
    [ "$(stat -c %a "$f")" = "600" ] || fail "trace file $f is not private"
    grep -qa "$TARVO_TEST_PASSWORD" "$f" && fail "trace file $f holds the password"
    grep -qa "USER $TARVO_TEST_USER" "$f" || fail "trace file $f lacks the conversation"
done

toggle_trace || fail "the trace drawer did not close"
xdotool windowmove "$AB" 60 60

# Attached, the address book lies over the connection window's right pane.
xdotool windowraise "$AB"
xdotool windowactivate --sync "$AB" 2>/dev/null || true
eval "$(xdotool getwindowgeometry --shell "$AB")"
AB_X="$X" AB_Y="$Y"
click_at "$((WIDTH - 45))" 20
in_tab() { [ -z "$(window_named '^Address Book$')" ]; }
wait_for 10 in_tab || fail "the address book did not leave its window"
shoot "$WID" "$ARTIFACTS/address-book-in-tab.png"
echo "PASS"
