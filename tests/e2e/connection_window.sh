#!/bin/bash
# The real program under Xvfb with a connection window: a local folder on
# the left and the folder of a vsftpd on loopback on the right, connected
# through an ftp:// address on the command line. The window is photographed
# (kept as an artefact) and the title must name the FTP server.
#
#   bash tests/e2e/connection_window.sh <path of tarvo-ftp> <artefact folder>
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

WORK="$(mktemp -d /tmp/tarvo-e2e-conn-XXXXXX)"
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
fail() { echo "FAIL: $*" >&2; [ -n "${DISPLAY:-}" ] && import -window root "$ARTIFACTS/connection-window-failed.png" 2>/dev/null; [ -f "$WORK/app.log" ] && sed 's/^/  app: /' "$WORK/app.log" | tail -40 >&2; [ -f "$WORK/protocol.log" ] && tail -20 "$WORK/protocol.log" >&2; exit 1; }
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
PASV="$(free_port)"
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
pasv_max_port=$PASV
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
echo "local file" > "$HOME/Grüße – Übersicht.txt"  # a name beyond ASCII, as the user wrote it
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"

"$PROGRAM" "ftp://$TARVO_TEST_USER@127.0.0.1:$PORT/" >"$WORK/app.log" 2>&1 &
APP_PID=$!

WID="$(timeout 30 xdotool search --sync --onlyvisible --name '^(Tarvo FTP|FTP: )' | head -n1)" || fail "no window appeared"
[ -n "$WID" ] || fail "no window appeared"
# Connected and listed: the title names the server with its protocol.
titled() { xdotool getwindowname "$WID" | grep -q "^FTP: 127.0.0.1"; }
wait_for 30 titled || fail "the title never named the server: $(xdotool getwindowname "$WID")"
# The server sent a listing and confirmed it.
listed() { grep -q '"LIST\|"MLSD' "$WORK/protocol.log" 2>/dev/null && grep -q '"226' "$WORK/protocol.log"; }
wait_for 30 listed || fail "the server was never asked for a listing"
# The picture is kept once two in a row are the same (the window is drawn).
SHOT="$ARTIFACTS/connection-window.png"
steady() {
    import -window "$WID" "$WORK/a.png" 2>/dev/null || return 1
    [ "$(identify -format '%k' "$WORK/a.png" 2>/dev/null || echo 0)" -gt 20 ] || return 1
    if [ -f "$WORK/b.png" ] && cmp -s <(convert "$WORK/a.png" rgb:-) <(convert "$WORK/b.png" rgb:-); then
        cp "$WORK/a.png" "$SHOT"
        return 0
    fi
    mv "$WORK/a.png" "$WORK/b.png"
    return 1
}
wait_for 30 steady || fail "the window was never drawn steadily"
echo "screenshot: $ARTIFACTS/connection-window.png"
echo "PASS"
