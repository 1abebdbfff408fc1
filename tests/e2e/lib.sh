#!/bin/bash
# Shared pieces of the end-to-end scripts: the real tarvo-ftp under Xvfb,
# a fresh home folder, loopback servers (vsftpd plain or with TLS, sshd) for
# the test account of tests/peers/test_account.conf, bounded waits,
# screenshots and failure dumps. A script sources it after `set -euo pipefail`
# and calls e2e_init first:
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init journey-name "$@"      # <path of tarvo-ftp> <artefact folder>

E2E_HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck disable=SC1091
source "$E2E_HERE/../peers/test_account.conf"

E2E_PIDS=()     # every process started here, stopped in reverse order at exit
APP_PID=""
E2E_LOGS=()     # server logs shown when a step fails

# e2e_init NAME PROGRAM ARTIFACTS: the work folder, the exit trap.
e2e_init() {
    E2E_NAME="$1"
    PROGRAM="$2"
    ARTIFACTS="$3"
    mkdir -p "$ARTIFACTS"
    WORK="$(mktemp -d "/tmp/tarvo-e2e-$E2E_NAME-XXXXXX")"
    chmod 755 "$WORK"  # the servers' account reaches its folders through it
    trap e2e_cleanup EXIT
    # A step that fails outside a check ends the journey as a check does.
    trap '_e2e_step_failed $? $LINENO "$BASH_COMMAND"' ERR
}

_e2e_step_failed() {
    [[ $- == *e* ]] || return 0 # a step whose status the journey reads itself
    fail "a step ended with status $1 at line $2: $3"
}

e2e_cleanup() {
    local i pid
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        pid="${E2E_PIDS[$i]}"
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${E2E_PIDS[@]}"; do
        wait_for 5 not_running "$pid" || kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}

# Remembers a started process for the cleanup.
track() { E2E_PIDS+=("$1"); }

not_running() { ! kill -0 "$1" 2>/dev/null; }

skip() { echo "SKIP: $*"; exit 0; }

# Stops the script: a picture of the whole screen, the program's output and
# the servers' logs.
fail() {
    echo "FAIL: $*" >&2
    if [ -n "${DISPLAY:-}" ]; then
        import -window root "$ARTIFACTS/$E2E_NAME-failed.png" 2>/dev/null &&
            echo "screenshot: $ARTIFACTS/$E2E_NAME-failed.png" >&2
    fi
    [ -f "$WORK/app.log" ] && sed 's/^/  app: /' "$WORK/app.log" | tail -60 >&2
    local log
    for log in "${E2E_LOGS[@]}"; do
        [ -f "$log" ] && { echo "--- $(basename "$log")" >&2; tail -30 "$log" >&2; }
    done
    exit 1
}

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
wait_for() {
    local limit="$1"; shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# free_port_range COUNT: the first of COUNT free ports in a row, for a
# server's passive data ports (free_ports.py says why they are apart).
free_port_range() { python3 "$E2E_HERE/free_ports.py" "$1"; }

# The servers log the test account in with its password: root, the programs
# and the account must be there.
need_peers() {
    local program
    [ "$(id -u)" -eq 0 ] || skip "needs root for the loopback servers (tests/peers/install_peers.sh)"
    id "$TARVO_TEST_USER" >/dev/null 2>&1 || skip "needs the test account (tests/peers/install_peers.sh)"
    for program in "$@"; do
        [ -x "$program" ] || command -v "$program" >/dev/null 2>&1 || skip "needs $program"
    done
}

# ---------------------------------------------------------------- display

# The screen of the journeys, as a person's desktop.
SCREEN_W=1600
SCREEN_H=1000

# start_display [PANEL]: Xvfb on a display it picks itself, with openbox
# managing its windows, as on a desktop: windows get frames, are placed and
# sized by the window manager. With PANEL, the top PANEL pixels of the screen
# are kept free as a desktop's panel keeps them (the screen's available
# area, _NET_WORKAREA, begins below it).
start_display() {
    command -v openbox >/dev/null 2>&1 || fail "openbox is missing (scripts/setup.sh installs it)"
    local config=()
    if [ -n "${1:-}" ]; then
        sed "/<margins>/,/<\/margins>/s|<top>0</top>|<top>$1</top>|" /etc/xdg/openbox/rc.xml >"$WORK/openbox-rc.xml"
        config=(--config-file "$WORK/openbox-rc.xml")
    fi
    # A display that does not come up is told with both logs and started
    # once more: on a machine busy with many journeys, a server can lose its
    # start to another one's.
    _start_x "${config[@]}" || {
        echo "display did not start, again: $(_x_logs)" >&2
        _start_x "${config[@]}" || fail "the display did not start: $(_x_logs)"
    }
    bind_typed_keys
}

# _start_x [OPENBOX ARGS]: Xvfb and openbox on it; false when either fails.
_start_x() {
    local xvfb wm
    rm -f "$WORK/display"
    Xvfb -displayfd 3 -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    xvfb=$!
    track $xvfb
    wait_for 20 test -s "$WORK/display" || { kill $xvfb 2>/dev/null; return 1; }
    export DISPLAY=":$(head -n1 "$WORK/display")"
    openbox "$@" >"$WORK/wm.log" 2>&1 &
    wm=$!
    track $wm
    wait_for 20 _wm_running && return 0
    kill $wm $xvfb 2>/dev/null
    return 1
}

_x_logs() {
    echo "DISPLAY=${DISPLAY:-} Xvfb: $(tail -5 "$WORK/xvfb.log" 2>/dev/null) openbox: $(tail -5 "$WORK/wm.log" 2>/dev/null)"
}

# The letters beyond ASCII that the journeys type get keys of their own
# before the program starts, as on a keyboard that has them: xdotool would
# otherwise remap a key for each one while typing, and a program that has not
# yet read the new map drops the letter. Two letters a key (plain and Shift)
# on the keys the server leaves empty.
bind_typed_keys() {
    local map
    map="$(cat "$E2E_HERE"/*.sh | python3 -c '
import subprocess, sys
letters = sorted({c for c in sys.stdin.read() if ord(c) > 127})
free = [int(line.split()[1]) for line in
        subprocess.run(["xmodmap", "-pke"], capture_output=True, text=True).stdout.splitlines()
        if line.strip().endswith("=")]
sym = lambda c: "0x%x" % (ord(c) if ord(c) < 0x100 else 0x1000000 | ord(c))
for key, i in zip(free, range(0, len(letters), 2)):
    print("keycode %d = %s" % (key, " ".join(sym(c) for c in letters[i:i + 2])))
')"
    [ -z "$map" ] || echo "$map" | xmodmap - 2>>"$WORK/wm.log" || fail "the keys beyond ASCII could not be bound"
}

# The window manager names itself on the root window once it runs.
_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# A home folder of its own: the program starts as on a new account.
fresh_home() {
    export HOME="$WORK/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
    export XDG_RUNTIME_DIR="$WORK/runtime"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    export QT_QPA_PLATFORM=xcb
    # No keyring, as on a desktop without one: a session bus that is not
    # there, so that nothing starts one behind the journey's back.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-session-bus"
    # No system bus either (so no avahi-daemon) unless a journey runs in a
    # network namespace with its own.
    [ -n "${TARVO_AVAHI_ADDR:-}" ] || export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WORK/no-system-bus"
}

PREFS_FILE() { echo "$XDG_CONFIG_HOME/Tarvo FTP/UserDefaults.plist"; }
DATA_DIR() { echo "$XDG_DATA_HOME/Tarvo FTP"; }

# ---------------------------------------------------------------- the program

# start_app ARGS...: the program, its output in $WORK/app.log (appended, so a
# second start keeps the first one's lines).
start_app() {
    "$PROGRAM" "$@" >>"$WORK/app.log" 2>&1 &
    APP_PID=$!
    track "$APP_PID"
}

# The searches below ask xdotool for windows of the program (--pid) AND of a
# title (--name): --all, as xdotool's default takes either.

# app_window REGEX: the id of the program's first visible window whose title
# matches, waited for up to 30 s.
app_window() {
    # A search can end early without a window (a window that goes while it
    # is read): it is made again until the 30 s are over.
    local wid="" deadline=$((SECONDS + 30))
    while [ -z "$wid" ] && [ "$SECONDS" -lt "$deadline" ]; do
        wid="$(timeout $((deadline - SECONDS)) xdotool search --sync --all --onlyvisible --pid "$APP_PID" \
            --name "$1" 2>/dev/null | head -n1)" || true
        [ -n "$wid" ] || sleep 0.2
    done
    [ -n "$wid" ] || fail "no window titled /$1/ appeared"
    echo "$wid"
}

# new_window OLD REGEX: a visible window so titled other than OLD, waited
# for up to 30 s.
new_window() {
    wait_for 30 _new_window "$1" "$2" >/dev/null || fail "no window titled /$2/ appeared beside $1"
    _new_window "$1" "$2"
}

_new_window() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name "$2" 2>/dev/null); do
        if [ "$id" != "$1" ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# has_window REGEX: true while the program shows a window so titled.
has_window() { xdotool search --all --onlyvisible --pid "$APP_PID" --name "$1" >/dev/null 2>&1; }

window_title() { xdotool getwindowname "$1" 2>/dev/null; }

# Keyboard focus to a window, confirmed.
focus() {
    xdotool windowraise "$1" 2>/dev/null || true
    if ! timeout 10 xdotool windowactivate --sync "$1" 2>/dev/null; then
        timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null || fail "window $1 could not be focused"
    fi
    # The window manager's word that the window is active can come before
    # the keyboard's focus reaches it; keys sent in between go elsewhere.
    wait_for 5 _has_keyboard "$1" || echo "note: window $1 is active but the keyboard is at $(xdotool getwindowfocus -f 2>/dev/null)" >&2
}
_has_keyboard() { [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$1" ]; }

# keys WID KEY...: key presses to a focused window.
keys() {
    local wid="$1"; shift
    focus "$wid"
    xdotool key --clearmodifiers "$@"
}

# type_text WID TEXT
type_text() {
    focus "$1"
    xdotool type --clearmodifiers --delay 20 "$2"
}

# Window geometry as a person sees it. The window manager frames each window
# (openbox: a title bar and a border); `xdotool windowmove X Y` places the
# frame's top left corner at X Y and `xdotool windowsize W H` sizes the
# window's inside. So a window's geometry here is "X Y W H": the frame's
# place and the inside's size, read back in the same terms.

# frame_extents WID: "LEFT RIGHT TOP BOTTOM" of the window's frame (0 0 0 0
# for a window without one).
frame_extents() {
    local extents
    extents="$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')"
    echo "${extents:-0 0 0 0}"
}

# window_geometry WID: "X Y W H", the frame's place and the inside's size.
window_geometry() {
    local X Y WIDTH HEIGHT left right top bottom
    eval "$(xdotool getwindowgeometry --shell "$1")"
    read -r left right top bottom <<<"$(frame_extents "$1")"
    echo "$((X - left)) $((Y - top)) $WIDTH $HEIGHT"
}

# frame_rect WID: "X Y W H" of the whole frame on the screen, as it covers it.
frame_rect() {
    local X Y WIDTH HEIGHT left right top bottom
    eval "$(xdotool getwindowgeometry --shell "$1")"
    read -r left right top bottom <<<"$(frame_extents "$1")"
    echo "$((X - left)) $((Y - top)) $((WIDTH + left + right)) $((HEIGHT + top + bottom))"
}

# at_size WID "X Y W H": the window has that place and size.
at_size() { [ "$(window_geometry "$1")" = "$2" ]; }

# A window placed before it is first framed can only expect its frame: its
# border may stand this many pixels over an edge.
FRAME_SLACK=4

# on_screen WID: the whole frame lies on the screen.
on_screen() {
    local x y w h s="$FRAME_SLACK"
    read -r x y w h <<<"$(frame_rect "$1")"
    [ "$x" -ge -"$s" ] && [ "$y" -ge -"$s" ] && [ $((x + w)) -le $((SCREEN_W + s)) ] && [ $((y + h)) -le $((SCREEN_H + s)) ]
}

# click WID X Y [BUTTON]: a click at a point of the window.
click() {
    xdotool windowraise "$1" 2>/dev/null || true
    xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
}

double_click() {
    xdotool windowraise "$1" 2>/dev/null || true
    xdotool mousemove --window "$1" "$2" "$3" click --repeat 2 --delay 80 1
}

# shot WID NAME: the window's picture as NAME.png among the artefacts, taken
# once two pictures in a row are the same (the window is drawn and still),
# raised first (without a window manager a later window may cover it).
shot() {
    local wid="$1" file="$ARTIFACTS/$2.png"
    xdotool windowraise "$wid" 2>/dev/null || true
    rm -f "$WORK/shot-a.png" "$WORK/shot-b.png"
    wait_for 20 _steady "$wid" "$file" || fail "the window for $2 was never drawn steadily"
    echo "screenshot: $file"
}

# shot_until LIMIT WID NAME CHECK...: the window photographed as NAME until
# CHECK, given the picture's path as its last word, holds, for at most LIMIT
# seconds: a window that is still filling in is looked at again.
shot_until() {
    local limit="$1" wid="$2" name="$3" rc=0
    shift 3
    _shot_holds() { shot "$wid" "$name" >/dev/null && "$@" "$ARTIFACTS/$name.png"; }
    wait_for "$limit" _shot_holds "$@" || rc=1
    echo "screenshot: $ARTIFACTS/$name.png"
    return $rc
}

# snap WID NAME: one picture at once, of a window that is moving (a running
# transfer's progress).
snap() {
    xdotool windowraise "$1" 2>/dev/null || true
    import -window "$1" "$ARTIFACTS/$2.png" 2>/dev/null || fail "no picture of window $1"
    echo "screenshot: $ARTIFACTS/$2.png"
}

_steady() {
    import -window "$1" "$WORK/shot-a.png" 2>/dev/null || return 1
    [ "$(identify -format '%k' "$WORK/shot-a.png" 2>/dev/null || echo 0)" -gt 20 ] || return 1
    # Still: at most a blinking text cursor's few pixels differ.
    if [ -f "$WORK/shot-b.png" ] &&
        [ "$(compare -metric AE "$WORK/shot-a.png" "$WORK/shot-b.png" null: 2>&1 | cut -d' ' -f1)" -lt 40 ] 2>/dev/null; then
        cp "$WORK/shot-a.png" "$2"
        return 0
    fi
    mv "$WORK/shot-a.png" "$WORK/shot-b.png"
    sleep 0.2
    return 1
}

# quit_app WID: Ctrl+Q to the window; the program must end with status 0.
quit_app() {
    keys "$1" ctrl+q
    app_ended
}

# app_ended: the program quits within 30 s, with status 0.
app_ended() {
    wait_for 30 not_running "$APP_PID" || fail "the program did not quit"
    local status=0
    wait "$APP_PID" || status=$?
    APP_PID=""
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# ---------------------------------------------------------------- servers

# A folder owned by the test account, readable through the work folder.
account_dir() {
    mkdir -p "$1"
    chown -R "$TARVO_TEST_USER" "$1"
    chmod 755 "$1"
}

# A self-signed certificate for 127.0.0.1: $WORK/tls/cert.pem and key.pem;
# TLS_FINGERPRINT holds its SHA-256 fingerprint as openssl prints it.
make_certificate() {
    mkdir -p "$WORK/tls"
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/O=Tarvo Test/CN=127.0.0.1" \
        -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
        -keyout "$WORK/tls/key.pem" -out "$WORK/tls/cert.pem" >"$WORK/tls/openssl.log" 2>&1 ||
        fail "no certificate: $(cat "$WORK/tls/openssl.log")"
    TLS_FINGERPRINT="$(openssl x509 -in "$WORK/tls/cert.pem" -noout -fingerprint -sha256 | sed 's/.*=//')"
}

# start_vsftpd [tls]: a vsftpd for the test account on a free loopback port,
# rooted at FTP_ROOT (made, empty, owned by the account); its protocol log
# is FTP_LOG. FTP_MAX_RATE, when set, caps each transfer (bytes a second); FTP_UTF8=YES makes it offer UTF8 in its FEAT reply. With "tls" it speaks explicit TLS with the certificate of
# make_certificate (made here when missing) and requires it for logins.
start_vsftpd() {
    local tls="${1:-}" conf="$WORK/vsftpd.conf"
    FTP_ROOT="$WORK/ftproot"
    FTP_LOG="$WORK/vsftpd-protocol.log"
    account_dir "$FTP_ROOT"
    mkdir -p "$WORK/empty"
    FTP_PORT="$(free_port)"
    local pasv
    pasv="$(free_port_range 8)" || fail "no free passive ports"
    cat >"$conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$FTP_PORT
background=NO
seccomp_sandbox=NO
secure_chroot_dir=$WORK/empty
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
local_root=$FTP_ROOT
chroot_local_user=YES
allow_writeable_chroot=YES
pasv_enable=YES
pasv_min_port=$pasv
pasv_max_port=$((pasv + 7))
connect_from_port_20=NO
pam_service_name=vsftpd
userlist_enable=NO
tcp_wrappers=NO
max_per_ip=0
max_clients=0
local_max_rate=${FTP_MAX_RATE:-0}
utf8_filesystem=${FTP_UTF8:-NO}
xferlog_enable=YES
log_ftp_protocol=YES
vsftpd_log_file=$FTP_LOG
CONF
    if [ "$tls" = tls ]; then
        [ -f "$WORK/tls/cert.pem" ] || make_certificate
        cat >>"$conf" <<CONF
ssl_enable=YES
rsa_cert_file=$WORK/tls/cert.pem
rsa_private_key_file=$WORK/tls/key.pem
allow_anon_ssl=NO
ssl_request_cert=NO
ssl_tlsv1=YES
ssl_sslv2=NO
ssl_sslv3=NO
force_local_logins_ssl=YES
force_local_data_ssl=YES
require_ssl_reuse=NO
CONF
    fi
    local vsftpd
    vsftpd="$(command -v vsftpd || echo /usr/sbin/vsftpd)"
    "$vsftpd" "$conf" >"$WORK/vsftpd.log" 2>&1 &
    FTP_PID=$!
    track "$FTP_PID"
    E2E_LOGS+=("$WORK/vsftpd.log" "$FTP_LOG")
    wait_for 20 _greets "$FTP_PORT" || fail "vsftpd did not start"
}

_greets() { (exec 3<>"/dev/tcp/127.0.0.1/$1" && read -r -t 2 line <&3 && [[ "$line" == 220* ]]) 2>/dev/null; }

# start_sshd: an sshd on a free loopback port that lets the test account in
# with its password and serves only SFTP, rooted at SSH_ROOT. Its host key
# stays in $WORK/ssh until new_host_key replaces it.
start_sshd() {
    SSH_ROOT="$WORK/sshroot"
    account_dir "$SSH_ROOT"
    mkdir -p "$WORK/ssh" /run/sshd
    chmod 755 /run/sshd
    [ -f "$WORK/ssh/host_key" ] ||
        ssh-keygen -q -t ed25519 -N "" -f "$WORK/ssh/host_key" || fail "ssh-keygen failed"
    SSH_PORT="$(free_port)"
    cat >"$WORK/ssh/sshd_config" <<CONF
Port $SSH_PORT
ListenAddress 127.0.0.1
HostKey $WORK/ssh/host_key
PidFile $WORK/ssh/sshd.pid
AllowUsers $TARVO_TEST_USER
UsePAM yes
StrictModes no
PermitRootLogin no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
AuthorizedKeysFile none
UseDNS no
PrintMotd no
X11Forwarding no
AllowTcpForwarding no
AllowAgentForwarding no
PermitTTY no
MaxStartups 50
LogLevel VERBOSE
Subsystem sftp internal-sftp -d $SSH_ROOT
ForceCommand internal-sftp -d $SSH_ROOT
CONF
    /usr/sbin/sshd -D -e -f "$WORK/ssh/sshd_config" >>"$WORK/ssh/sshd.log" 2>&1 &
    SSH_PID=$!
    track "$SSH_PID"
    E2E_LOGS+=("$WORK/ssh/sshd.log")
    wait_for 20 _ssh_banner "$SSH_PORT" || fail "sshd did not start"
    SSH_FINGERPRINT="$(ssh-keygen -l -E sha256 -f "$WORK/ssh/host_key.pub" | awk '{print $2}')"
}

_ssh_banner() { (exec 3<>"/dev/tcp/127.0.0.1/$1" && read -r -t 2 line <&3 && [[ "$line" == SSH-2.0-* ]]) 2>/dev/null; }

# The same sshd, on the same port, with a new host key.
new_host_key() {
    kill "$SSH_PID" 2>/dev/null || true
    wait_for 10 not_running "$SSH_PID" || fail "sshd did not stop"
    rm -f "$WORK/ssh/host_key" "$WORK/ssh/host_key.pub"
    ssh-keygen -q -t ed25519 -N "" -f "$WORK/ssh/host_key" || fail "ssh-keygen failed"
    /usr/sbin/sshd -D -e -f "$WORK/ssh/sshd_config" >>"$WORK/ssh/sshd.log" 2>&1 &
    SSH_PID=$!
    track "$SSH_PID"
    wait_for 20 _ssh_banner "$SSH_PORT" || fail "sshd did not start again"
    SSH_FINGERPRINT="$(ssh-keygen -l -E sha256 -f "$WORK/ssh/host_key.pub" | awk '{print $2}')"
}

# server_file ROOT RELPATH [BYTES]: a file on a server's disk, owned by the account.
server_file() {
    local path="$1/$2"
    mkdir -p "$(dirname "$path")"
    if [ -n "${3:-}" ]; then head -c "$3" /dev/urandom >"$path"; else echo "$2" >"$path"; fi
    chown -R "$TARVO_TEST_USER" "$1"
}

# other_window WID: a visible window of the program other than WID (a sheet,
# a question), waited for up to 30 s.
other_window() {
    wait_for 30 _other_window "$1" >/dev/null || fail "no second window appeared beside $1"
    _other_window "$1"
}

_other_window() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        if [ "$id" != "$1" ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# window_gone WID: true once the window is no longer shown.
window_gone() { ! xdotool getwindowname "$1" >/dev/null 2>&1 || ! _visible "$1"; }
_visible() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# connections PORT: how many TCP connections to the loopback port are open.
connections() { ss -Htn state established "( dport = :$1 )" 2>/dev/null | wc -l; }
no_connections() { [ "$(connections "$1")" -eq 0 ]; }

# right_side_x WID: where the right side of a connection window begins (its
# frame's left edge), read from the window's picture: the second frame line
# from the left across the middle of the lists.
right_side_x() {
    wait_for 15 _right_side_x "$1" >/dev/null || fail "the right side of window $1 was not found"
    _right_side_x "$1"
}

_right_side_x() {
    local y x
    y=$(( $(window_geometry "$1" | cut -d' ' -f4) / 2 ))
    xdotool windowraise "$1" 2>/dev/null || true
    import -window "$1" "$WORK/edge.png" 2>/dev/null || return 1
    x="$(convert "$WORK/edge.png" -crop "2000x1+0+$y" txt:- | grep -i '#B8B8B8' | cut -d, -f1 |
        awk '$1 > 0' | sed -n 2p)"
    [ -n "$x" ] || { sleep 0.3; return 1; }
    echo "$x"
}

# The rows of a side (below the window's toolbar, the tabs, the path bar and
# the column titles): the first row's middle, and the height of a row.
ROW_Y0=145
ROW_H=18
# The path bar's top folder ("/" on a server), from the side's left edge.
PATHBAR_ROOT_DX=89
PATHBAR_Y=103

# drag WID X1 Y1 X2 Y2: a press at the first point of the window, a move in
# steps to the second, a release, as a hand would drag.
drag() {
    local wid="$1" x1="$2" y1="$3" x2="$4" y2="$5" i
    xdotool mousemove --window "$wid" "$x1" "$y1" mousedown 1
    sleep 0.2
    for i in $(seq 1 20); do
        xdotool mousemove --window "$wid" $((x1 + (x2 - x1) * i / 20)) $((y1 + (y2 - y1) * i / 20))
        sleep 0.05
    done
    # The drop target answers the drag's position before the release.
    for i in 1 2 3; do
        xdotool mousemove --window "$wid" $((x2 + i)) "$y2"
        sleep 0.2
    done
    xdotool mouseup 1
}

# chosen_row_y WID X: the middle of the chosen row (its highlight) at column X
# of the window's picture, the topmost when several are; fails when no row is
# chosen there. Only the rows are looked at: the toolbar's blue icons above
# them are no highlight.
chosen_row_y() {
    xdotool windowraise "$1" 2>/dev/null || true
    import -window "$1" "$WORK/rows.png" 2>/dev/null || return 1
    convert "$WORK/rows.png" -crop "1x4000+$2+0" +repage -depth 8 txt:- | tr -s ',:()' ' ' |
        awk -v top=$((ROW_Y0 - ROW_H / 2)) '
        NR == 1 || done || $2 + 0 < top { next }
        $5 > 160 && $5 - $3 > 100 && $4 > 100 { if (first == "") first = $2 + 0; last = $2 + 0; next }
        first != "" { done = 1 }
        END { if (first == "") exit 1; print int((first + last) / 2) }'
}

# chosen_row_wait LIMIT WID X: waits up to LIMIT seconds for a chosen row
# and prints its middle, as chosen_row_y, from the look that found it (a
# second look can come while the list is drawn again).
chosen_row_wait() {
    local limit="$1" y=""
    shift
    _chosen_row_seen() { y="$(chosen_row_y "$@")"; }
    wait_for "$limit" _chosen_row_seen "$@" || return 1
    echo "$y"
}

# same_tree A B: the two folders hold the same files with the same bytes.
same_tree() { diff -r -q "$1" "$2" >/dev/null 2>&1; }

# prefs KEY...: the program's preferences file holding these keys as true
# (written before the program's first start).
prefs() {
    local key body=""
    for key in "$@"; do body+="<key>$key</key><true/>"; done
    mkdir -p "$(dirname "$(PREFS_FILE)")"
    cat >"$(PREFS_FILE)" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>$body</dict></plist>
PLIST
}

# ---------------------------------------------------------------- questions

# window_beside WID...: a visible window of the program other than those given
# (a question, a sheet); false when there is none.
# visible_windows: the program's windows on the screen now, for
# window_beside (a tray icon is one of them).
# A window that goes while the search reads it fails the search: what was
# read stands (under pipefail, inside a function, a failure here would end
# the journey without a word).
visible_windows() { { xdotool search --all --onlyvisible --pid "$APP_PID" --name '.*' 2>/dev/null || true; } | tr '\n' ' '; }

window_beside() {
    local id known
    for id in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name '.*' 2>/dev/null); do
        for known in "$@"; do [ "$id" = "$known" ] && continue 2; done
        echo "$id"
        return 0
    done
    return 1
}

# save_password_in_file WID...: without a keyring the first password saved
# asks before it goes to the private file; the question (a window beside the
# given ones) is photographed and answered with "Save in File", its default.
save_password_in_file() {
    wait_for 10 window_beside "$@" >/dev/null || fail "no question before the password went to a file"
    local question
    question="$(window_beside "$@")"
    answer_password_file "$question"
}

# answer_password_file QUESTION: the password-file question photographed and
# answered with its default, "Save in File".
answer_password_file() {
    shot "$1" "$E2E_NAME-password-file"
    keys "$1" Return
    wait_for 10 window_gone "$1" || fail "the password-file question stayed"
}

# answer_start_question: the question the program asks as it starts (the
# stored password that goes to the private file), a dialog among its
# windows, photographed and answered with its default, "Save in File".
answer_start_question() {
    wait_for 30 _dialog_window >/dev/null || fail "the program asked no question as it started"
    local question
    question="$(_dialog_window)"
    answer_password_file "$question"
}

_dialog_window() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name '.*' 2>/dev/null); do
        if xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DIALOG; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# ---------------------------------------------------------------- quick connect

# quick_connect_sheet: the visible quick-connect sheet; false when none shows.
quick_connect_sheet() {
    xdotool search --all --onlyvisible --pid "$APP_PID" --name '^Quick Connect$' 2>/dev/null | head -n1 | grep .
}

# quick_connect_open WID: Ctrl+K in the window until the quick-connect sheet shows.
quick_connect_open() {
    local deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ]; do
        keys "$1" ctrl+k
        wait_for 8 quick_connect_sheet >/dev/null && return 0
    done
    return 1
}

# quick_connect_fill SHOT: the loopback vsftpd's address, the test user and
# password typed into the sheet, its picture taken as SHOT, then Return.
quick_connect_fill() {
    local sheet
    sheet="$(quick_connect_sheet)"
    focus "$sheet"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "127.0.0.1:$FTP_PORT"
    xdotool key Tab Tab Tab
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$TARVO_TEST_USER"
    xdotool key Tab
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$TARVO_TEST_PASSWORD"
    shot "$sheet" "$1"
    xdotool key Return
}

# ---------------------------------------------------------------- observed folders

# observed_folder_new QUEUE FOLDER [SHOT]: a new observed folder through the
# + button below the queue's list of them (at 100 535 of a 1000 x 560
# window): its row opens in the editor, whose Folder... button (322 105)
# opens a folder dialog (photographed as SHOT) whose name field takes the
# path. Folder... is clicked again while the editor is still opening.
observed_folder_new() {
    local queue="$1" dialog="" i
    click "$queue" 100 535
    for i in 1 2 3 4; do
        sleep 1
        has_window '^Select$' && break
        click "$queue" 322 105
        wait_for 5 has_window '^Select$' && break
    done
    dialog="$(app_window '^Select$')"
    [ -z "${3:-}" ] || shot "$dialog" "$3"
    type_text "$dialog" "$2"
    keys "$dialog" Return
    wait_for 10 window_gone "$dialog" || fail "the folder dialog stayed open"
}

# observed_server_add QUEUE PROTOCOL ADDRESS FOLDER [SHOT]: a server for the
# observed folder open in the queue's editor, through the server list's +
# button (at 295 534 of a 1000 x 560 window) and the popup it opens: the
# protocol list has the keyboard (PROTOCOL: the keys from its first item,
# FTP; "Down" for SFTP), then address, user, password and folder, field
# after field; SHOT names a picture of the filled popup; Escape closes it.
# The popup is the window that was not there before the click (the tray
# icon is one of the program's windows too). A click that opens nothing is
# given again once, as a person does, with a picture of the screen.
observed_server_add() {
    local queue="$1" known popup
    wait_for 10 is_active "$queue" || fail "the transfer manager is not the active window"
    known="$(visible_windows)"
    click "$queue" 295 534
    # shellcheck disable=SC2086
    if ! wait_for 5 window_beside $known >/dev/null; then
        import -window root "$ARTIFACTS/$E2E_NAME-no-popup.png" 2>/dev/null || true
        echo "note: the server list's + opened no popup; clicked again (screenshot: $E2E_NAME-no-popup.png)" >&2
        click "$queue" 295 534
        # shellcheck disable=SC2086
        wait_for 10 window_beside $known >/dev/null || fail "the server popup did not open"
    fi
    # shellcheck disable=SC2086
    popup="$(window_beside $known)"
    sleep 0.3
    xdotool key Home $2 Tab
    xdotool type --delay 20 "$3"
    xdotool key Tab
    xdotool type --delay 20 "$TARVO_TEST_USER"
    xdotool key Tab
    xdotool type --delay 20 "$TARVO_TEST_PASSWORD"
    xdotool key Tab
    xdotool type --delay 20 "$4"
    if [ -n "${5:-}" ]; then
        sleep 0.3
        import -window root "$ARTIFACTS/$5.png" && echo "screenshot: $ARTIFACTS/$5.png"
    fi
    xdotool key Escape
    wait_for 10 window_gone "$popup" || fail "Escape left the server popup open"
}
# is_active WID: the window manager's active window is WID.
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# ---------------------------------------------------------------- menus

# label_centres FILE X Y W H GAP: the middles of the runs of dark text
# columns in that strip of a picture (runs closer than GAP pixels are one),
# one a line, left to right, counted from X.
label_centres() {
    convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace gray -threshold 45% \
        -scale "$4x1!" -threshold 99% txt:- | python3 -c '
import re, sys
gap_limit = int(sys.argv[1])
dark = []
for line in sys.stdin:
    m = re.match(r"(\d+),0: \(\s*(\d+)", line)
    if m: dark.append(int(m.group(2)) < 50)
runs, start, gap = [], None, 0
for x, d in enumerate(dark + [False] * (gap_limit + 2)):
    if d:
        if start is None: start = x
        gap, end = 0, x
    elif start is not None:
        gap += 1
        if gap > gap_limit: runs.append((start + end) // 2); start = None
print("\n".join(map(str, runs)))' "$6"
}

# menu_titles WID: the middles of the menu bar's titles, left to right.
menu_titles() {
    import -window "$1" "$WORK/menubar.png" || return 1
    label_centres "$WORK/menubar.png" 0 5 600 14 7
}

# open_popup WID: the open menu of window WID (a window of its own beside
# it and any other known window given after it).
open_popup() { window_beside "$@"; }

# screen_shot WID NAME: the screen around window WID (an open menu is a
# window of its own), as NAME.png among the artefacts.
screen_shot() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root -crop "${WIDTH}x$((HEIGHT + 40))+$X+$((Y > 30 ? Y - 30 : 0))" +repage \
        "$ARTIFACTS/$2.png" || fail "no picture of the screen"
    echo "screenshot: $ARTIFACTS/$2.png"
}

# ---------------------------------------------------------------- the viewers journey

# drawer_picture WID: the preview drawer (the window's right 300 points)
# shows the journeys' orange-to-purple test picture: both its orange and its
# purple are there.
drawer_picture() {
    local ww
    read -r _ _ ww _ <<<"$(window_geometry "$1")"
    [ "$(pixels_of "$1" $((ww - 300)) 100 300 500 'r > 200 and 100 < g < 200 and b < 80')" -gt 100 ] &&
        [ "$(pixels_of "$1" $((ww - 300)) 100 300 500 'r > 100 and g < 60 and b > 100')" -gt 100 ]
}

# pixels_of WID X Y W H COND: how many pixels of that area of the window
# meet the python condition on r, g, b.
pixels_of() {
    import -window "$1" "$WORK/area.png" 2>/dev/null || { echo 0; return; }
    convert "$WORK/area.png" -crop "$4x$5+$2+$3" +repage -depth 8 txt:- | python3 -c '
import re, sys
cond = sys.argv[1]
n = 0
for line in sys.stdin:
    m = re.search(r"\((\d+),(\d+),(\d+)", line)
    if m:
        r, g, b = map(int, m.groups())
        n += eval(cond)
print(n)' "$6"
}

# whole_viewers_context_item WID X Y INDEX NAME: the context menu of the row
# at X Y, photographed as NAME, and a click on its item INDEX (from 0, of
# the items above the menu's first separator; a row is 22 pixels high).
whole_viewers_context_item() {
    local menu
    click "$1" "$2" "$3" 3
    wait_for 10 window_beside "$1" >/dev/null || fail "no context menu opened at $2 $3"
    menu="$(window_beside "$1")"
    sleep 0.3
    screen_shot "$1" "$5"
    xdotool mousemove --window "$menu" 60 $((10 + $4 * 22)) sleep 0.3 click 1
    wait_for 10 window_gone "$menu" || fail "the context menu stayed open"
}

# ---------------------------------------------------------------- address book

# whole_address_book_home NAME: a fresh home of its own, $WORK/home-NAME, for
# one of several copies of the program (fresh_home's settings otherwise).
whole_address_book_home() {
    fresh_home
    export HOME="$WORK/home-$1"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
    export XDG_RUNTIME_DIR="$WORK/runtime-$1"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Tarvo FTP"
    chmod 700 "$XDG_RUNTIME_DIR"
}

# whole_address_book_defaults XML: the user defaults of the home, the address
# book in a window of its own, the XML's keys added.
whole_address_book_defaults() {
    cat >"$(PREFS_FILE)" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>ABinWindow</key><true/>$1</dict></plist>
PLIST
}

# whole_address_book_open WID: the address book opened from the window with
# Ctrl+B, placed at 40,40 at 820x520; its id is echoed.
whole_address_book_open() {
    local deadline=$((SECONDS + 30))
    until has_window '^Address Book$'; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the address book did not open"
        keys "$1" ctrl+b
        wait_for 8 has_window '^Address Book$' || true
    done
    local book
    book="$(app_window '^Address Book$')"
    xdotool windowsize "$book" 820 520 windowmove "$book" 40 40
    sleep 0.5
    echo "$book"
}

# whole_address_book_options UPS AB WID...: the address book's Options menu
# (a window beside AB and the other windows given), the item UPS steps up
# from its end (1 is Import, 2 Export), chosen.
whole_address_book_options() {
    local ups="$1" i
    shift
    click "$1" 73 19
    wait_for 10 window_beside "$@" >/dev/null || fail "the Options menu did not open"
    for ((i = 0; i < ups; i++)); do xdotool key --clearmodifiers Up; done
    xdotool key --clearmodifiers Return
}

# whole_address_book_import AB FILE OTHER...: the address book's Options >
# Import with FILE typed into its panel; the import sheet's id is echoed.
whole_address_book_import() {
    local book="$1" file="$2" panel
    shift 2
    whole_address_book_options 1 "$book" "$@"
    wait_for 20 has_window '^Import$' || fail "Import opened no panel"
    panel="$(app_window '^Import$')"
    sleep 0.5
    type_text "$panel" "$file"
    keys "$panel" Return
    wait_for 20 has_window '^Import Servers$' || fail "the import sheet did not open"
    app_window '^Import Servers$'
}

# whole_address_book_add_server AB NAME ADDRESS: a new server of the test
# account typed into the address book's editor (Add Server, then its name,
# address, user and password), confirmed with Return.
whole_address_book_add_server() {
    click "$1" 150 19 # Add Server
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 40 "$2"
    xdotool key Tab Tab Tab
    xdotool type --delay 20 "$3"
    xdotool key Tab
    xdotool type --delay 20 "$TARVO_TEST_USER"
    xdotool key Tab Tab
    xdotool type --delay 20 "$TARVO_TEST_PASSWORD"
    shot "$1" "$E2E_NAME-editor"
    xdotool key Return
}

# open_menu WID N OTHER...: the window's menu bar title N (0 is File)
# clicked with the mouse; its menu (a window beside WID and the OTHER
# windows shown) is open and drawn on return.
open_menu() {
    local titles
    mapfile -t titles < <(menu_titles "$1")
    [ "${#titles[@]}" -eq 7 ] || fail "the menu bar shows ${#titles[@]} titles, not 7"
    focus "$1"
    click "$1" "${titles[$2]}" 12
    wait_for 10 window_beside "$1" "${@:3}" >/dev/null || fail "menu $2 of the menu bar did not open"
    sleep 0.3
}

# ---------------------------------------------------------------- scripts

# script_session_bus: a session bus of the journey's own, on which scripts
# and droplets reach the program (started after fresh_home).
script_session_bus() {
    local address pid
    read -r address pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
    [ -n "$pid" ] || fail "no session bus could be started"
    export DBUS_SESSION_BUS_ADDRESS="$address"
    track "$pid"
}

# make_droplet WID PATH OTHER...: Commands > Make Droplet over the window's
# chosen folder (the menu's title clicked with the mouse, its last item but
# one taken with the keys; the menu is a window beside WID and the OTHER
# windows shown); the save panel names the launcher PATH.desktop, which
# must appear.
make_droplet() {
    local panel
    open_menu "$1" 4 "${@:3}"
    xdotool key --clearmodifiers Up Up # Up from the first wraps to the last
    sleep 0.3
    screen_shot "$1" "$E2E_NAME-commands-menu"
    xdotool key --clearmodifiers Return
    wait_for 20 has_window '^Save Droplet' || fail "Make Droplet showed no save panel"
    panel="$(app_window '^Save Droplet')"
    shot "$panel" "$E2E_NAME-save-panel"
    keys "$panel" ctrl+a
    xdotool type --delay 20 "$2"
    xdotool key --clearmodifiers Return
    wait_for 20 test -f "$2.desktop" || fail "no droplet was saved at $2.desktop"
}

# ---------------------------------------------------------------- local work

# whole_local_choose WID SIDE_X NAME: a click into the empty part of the side
# whose rows begin at SIDE_X, then NAME typed; prints the middle of the row
# typing chose.
whole_local_choose() {
    click "$1" $(($2 + 150)) 520
    focus "$1"
    xdotool type --delay 40 "$3"
    chosen_row_wait 10 "$1" "$2" || fail "typing $3 chose no row"
}

# whole_local_enter WID SIDE_X NAME: the side goes into the folder (or the
# archive) NAME with a double click on its row.
whole_local_enter() {
    local y
    y="$(whole_local_choose "$1" "$2" "$3")"
    double_click "$1" "$2" "$y"
    sleep 1
}

# whole_local_drag_holding WID X1 Y1 X2 Y2 KEY...: a drag with KEYs pressed
# once it has begun and held to its end, as a hand does (the window manager
# takes Alt with a press for moving windows).
whole_local_drag_holding() {
    local held=("${@:6}") key presser
    (
        sleep 0.6
        for key in "${held[@]}"; do xdotool keydown "$key"; done
    ) &
    presser=$!
    drag "$1" "$2" "$3" "$4" "$5"
    wait "$presser"
    sleep 0.2
    for key in "${held[@]}"; do xdotool keyup "$key"; done
}

# whole_local_menu_item WID TITLE_X PER_MILLE SHOT: the menu-bar title at
# TITLE_X opened with the mouse, the screen photographed as SHOT, then a
# click on its item at that share of the menu's height. An item still grey
# (the side finishing its last work) leaves the menu open: as a person
# would, the menu is closed and opened again a few times before that fails.
whole_local_menu_item() {
    local menu X Y WIDTH HEIGHT SCREEN WINDOW try
    for try in 1 2 3 4 5; do
        focus "$1"
        click "$1" "$2" 12
        wait_for 10 open_popup "$1" >/dev/null || fail "the menu at $2 did not open"
        menu="$(open_popup "$1")"
        sleep 0.3
        screen_shot "$1" "$4"
        eval "$(xdotool getwindowgeometry --shell "$menu")"
        xdotool mousemove $((X + 40)) $((Y + HEIGHT * $3 / 1000)) click 1
        wait_for 3 window_gone "$menu" && return 0
        xdotool key Escape
        wait_for 5 window_gone "$menu" || fail "the menu at $2 stayed open after Escape"
        sleep 1
    done
    fail "the item at $3 of the menu at $2 stayed grey"
}

# The middle of the first result row of a Find Files window sized 640x520,
# below the fields, the hint under the name and the list's header.
FIND_HIT_Y=203

# whole_local_find_reveal WID NAME FOLDER SHOT: Find Files (Ctrl+F) looks
# for NAME below FOLDER; a double click on the first hit reveals it in a
# local side of WID.
whole_local_find_reveal() {
    local find
    keys "$1" ctrl+f
    find="$(new_window "$1" '^Find Files$')"
    xdotool windowsize "$find" 640 520
    sleep 0.5
    keys "$find" ctrl+a
    type_text "$find" "$2"
    keys "$find" Tab ctrl+a
    type_text "$find" "$3"
    keys "$find" Return
    # The first hit, chosen with a click once it is listed.
    _whole_local_hit() { click "$find" 200 "$FIND_HIT_Y" && chosen_row_y "$find" 200 >/dev/null; }
    ROW_Y0="$FIND_HIT_Y" wait_for 15 _whole_local_hit || fail "Find Files listed no hit for $2"
    shot "$find" "$4"
    double_click "$find" 200 "$FIND_HIT_Y"
}

# whole_local_start: the program's first window (WID), sized, with the
# middles of its menu-bar titles in TITLES.
whole_local_start() {
    start_app
    WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
    xdotool windowsize "$WID" 1200 700
    sleep 0.5
    mapfile -t TITLES < <(menu_titles "$WID")
    [ "${#TITLES[@]}" -eq 7 ] || fail "the menu bar shows ${#TITLES[@]} titles, not 7: ${TITLES[*]}"
}

# side_bar_chosen_row_y WID X [TOP]: the middle of the side bar's chosen row
# (its grey fill, white 0.8) at column X of the window's picture, the topmost
# below TOP (60) when several are; fails when no row is chosen there. A run
# shorter than a row (a grip, an icon's edge) is no chosen row.
side_bar_chosen_row_y() {
    xdotool windowraise "$1" 2>/dev/null || true
    import -window "$1" "$WORK/side-bar-rows.png" 2>/dev/null || return 1
    convert "$WORK/side-bar-rows.png" -crop "1x4000+$2+0" +repage -depth 8 txt:- | tr -s ',:()' ' ' |
        awk -v top="${3:-60}" 'function grey(v) { return v >= 196 && v <= 212 }
        NR == 1 || done || $2 + 0 < top { next }
        grey($3) && grey($4) && grey($5) { if (first == "") first = $2 + 0; last = $2 + 0; next }
        first != "" { if (last - first >= 14) done = 1; else first = "" }
        END { if (first == "" || last - first < 14) exit 1; print int((first + last) / 2) }'
}

# ---------------------------------------------------------------- batch upload

# batch_upload_first_start: the program started once and quit, so that its
# address book exists; BATCH_STORE is its file.
batch_upload_first_start() {
    start_app
    quit_app "$(app_window '^Tarvo FTP')"
    BATCH_STORE="$(DATA_DIR)/Bookmark"
    [ -f "$BATCH_STORE" ] || fail "the first start made no address book"
}

# scrambled_password TEXT: TEXT in the address book's stored form of a
# password (hex): "$", each byte XOR 0xA7 with a filler after values above
# 0xC0, a zero.
scrambled_password() {
    /usr/bin/python3 -c '
import sys
out = bytearray(b"$")
for b in sys.argv[1].encode():
    s = b ^ 0xA7
    out.append(s)
    if s > 0xC0:
        f = ((b ^ 0x3C) + 7) & 0xFF
        out.append(f if 0x21 <= f <= 0x7E else 0x2E)
out.append(0)
print(out.hex())' "$1"
}

# batch_upload_group NAME: a new batch group of the address book; prints its id.
batch_upload_group() {
    sqlite3 "$BATCH_STORE" "INSERT INTO TreeNode(kind, name, date, isSpecialGroup, isEditable, sortIndex)
        VALUES(0, '$1', 0, 0, 1, 60); SELECT last_insert_rowid();"
}

# batch_upload_entry GROUP NAME ADDRESS PROTOCOL FOLDER: a server of the
# test account in the group (protocol 0 FTP, 1 SFTP).
batch_upload_entry() {
    sqlite3 "$BATCH_STORE" "INSERT INTO TreeNode(kind, name, date, parent, address, user, password, protocol, rfolder, passive)
        VALUES(1, '$2', 0, $1, '$3', '$TARVO_TEST_USER', X'$(scrambled_password "$TARVO_TEST_PASSWORD")', $4, '$5', 1)"
}

# batch_upload_start: the program with its address book; the stored
# passwords ask, as the store opens, before they go to the private file:
# "Save in File". BATCH_WID is the main window.
batch_upload_start() {
    start_app
    wait_for 30 _other_window none >/dev/null || fail "the program showed no window"
    local question
    question="$(_other_window none)"
    if xprop -id "$question" _NET_WM_WINDOW_TYPE | grep -q DIALOG; then
        answer_password_file "$question"
    fi
    BATCH_WID="$(app_window '^Tarvo FTP')"
}

# The place of a side's address-book button and of the batch view's own
# button, from the window's right edge, on the row of the path bar.
BATCH_UPLOAD_AB_DX=39
BATCH_UPLOAD_AB2_DX=14

# _batch_upload_colours WID X Y W H: how many colours that part of the
# window's picture holds.
_batch_upload_colours() {
    import -window "$1" "$WORK/batch-part.png" 2>/dev/null || return 1
    convert "$WORK/batch-part.png" -crop "$4x$5+$2+$3" +repage -format '%k' info:
}

# The right side's top row shows its path bar (file mode) or lies empty
# beside the batch view's button (batch mode).
_batch_upload_mode() {
    local colours
    colours="$(_batch_upload_colours "$1" $(($2 + 70)) $((PATHBAR_Y - 8)) 300 16)" || return 1
    if [ "$3" = batch ]; then [ "$colours" -le 2 ]; else [ "$colours" -gt 8 ]; fi
}

# batch_upload_open_folder WID NAME: the left side's folder NAME chosen by
# typing its name, then opened with Return (its listing has no chosen row).
batch_upload_open_folder() {
    click "$1" 80 450
    focus "$1"
    xdotool type --delay 30 "$2"
    wait_for 10 chosen_row_y "$1" 400 >/dev/null || fail "typing the folder's name did not choose its row"
    keys "$1" Return
    wait_for 10 _batch_upload_unchosen "$1" || fail "the folder $2 did not open"
}
_batch_upload_unchosen() { ! chosen_row_y "$1" 400 >/dev/null; }

# batch_upload_enter WID RIGHT GROUP_ITEM SHOT: the address-book button of
# the side beginning at RIGHT (the window's right side), then the item
# GROUP_ITEM keys away from the menu's end ("Up" for the last); the side's
# tab shows the batch list. SHOT names the menu's picture.
batch_upload_enter() {
    local wid="$1" width
    width="$(window_geometry "$wid" | cut -d' ' -f3)"
    click "$wid" $((width - BATCH_UPLOAD_AB_DX)) "$PATHBAR_Y"
    wait_for 10 window_beside "$wid" >/dev/null || fail "the address-book button opened no menu"
    sleep 0.5
    # The menu may stand beyond the window's edge: the whole screen.
    import -window root "$ARTIFACTS/$4.png" || fail "no picture of the screen"
    echo "screenshot: $ARTIFACTS/$4.png"
    xdotool key --clearmodifiers $3 Return
    wait_for 10 _batch_upload_mode "$wid" "$2" batch || fail "the side did not switch to the batch list"
}

# batch_upload_leave WID RIGHT: the batch view's button, its first item
# ("Disconnect"): the side's tab shows its file pane again.
batch_upload_leave() {
    local wid="$1" width
    width="$(window_geometry "$wid" | cut -d' ' -f3)"
    click "$wid" $((width - BATCH_UPLOAD_AB2_DX)) "$PATHBAR_Y"
    wait_for 10 window_beside "$wid" >/dev/null || fail "the batch view's button opened no menu"
    sleep 0.5
    xdotool key --clearmodifiers Down Return
    wait_for 10 _batch_upload_mode "$wid" "$2" file || fail "leaving batch mode did not bring the file pane back"
}

# batch_upload_log_area WID RIGHT: "X Y W H" of the log under the batch list.
batch_upload_log_area() {
    local height
    height="$(window_geometry "$1" | cut -d' ' -f4)"
    echo "$(($2 + 4)) $((height - 140)) 600 100"
}

# batch_upload_log_before WID RIGHT: the log's picture before a drop.
batch_upload_log_before() {
    local x y w h
    read -r x y w h <<<"$(batch_upload_log_area "$1" "$2")"
    import -window "$1" "$WORK/batch-log.png" || fail "no picture of window $1"
    convert "$WORK/batch-log.png" -crop "${w}x$h+$x+$y" +repage "$WORK/batch-log-before.png"
}

# batch_upload_wait_log WID RIGHT: waits up to 90 s for the log to change
# from its picture before the drop (the information row gives way to the
# batch's line).
batch_upload_wait_log() {
    wait_for 90 _batch_upload_logged "$@" || fail "the log under the batch list got no line"
}

_batch_upload_logged() {
    local x y w h
    read -r x y w h <<<"$(batch_upload_log_area "$1" "$2")"
    xdotool windowraise "$1" 2>/dev/null || true
    import -window "$1" "$WORK/batch-log.png" 2>/dev/null || return 1
    convert "$WORK/batch-log.png" -crop "${w}x$h+$x+$y" +repage "$WORK/batch-log-now.png"
    [ "$(compare -metric AE "$WORK/batch-log-before.png" "$WORK/batch-log-now.png" null: 2>&1 | cut -d' ' -f1)" -gt 300 ] 2>/dev/null ||
        { sleep 0.3; return 1; }
}

# batch_upload_question NAME WID...: the question that comes beside the
# given windows (an SFTP server's new host key), photographed as NAME and
# answered with Return, its default.
batch_upload_question() {
    local name="$1" question
    shift
    wait_for 30 window_beside "$@" >/dev/null || fail "no question came for $name"
    question="$(window_beside "$@")"
    shot "$question" "$name"
    keys "$question" Return
    wait_for 10 window_gone "$question" || fail "the question $name stayed"
}

# ---------------------------------------------------------------- first-time tips

# tip_boxes WID: "W H X Y" of every first-time tip (a pale yellow frame) the
# window shows, one a line, in the window's coordinates.
tip_boxes() {
    import -window "$1" "$WORK/tips.png" 2>/dev/null || return 1
    convert "$WORK/tips.png" -fill black +opaque '#ffffdc' -fill white -opaque '#ffffdc' \
        -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
        awk '$NF == "srgb(255,255,255)" { split($2, g, /[x+]/); if (g[1] > 150 && g[2] > 20) print g[1], g[2], g[3], g[4] }'
}

# close_tips WID: every tip the window shows closed with its × (the frame's
# top right corner), as a person clears them before working under them.
close_tips() {
    local w h x y i
    for i in 1 2 3 4; do
        read -r w h x y <<<"$(tip_boxes "$1" | head -1)"
        [ -n "${w:-}" ] || return 0
        click "$1" $((x + w - 12)) $((y + 12))
        sleep 0.3
    done
    [ -z "$(tip_boxes "$1")" ] || fail "a first-time tip stayed open after its close button"
}

# ---------------------------------------------------------------- a window on vsftpd

# open_ftp_window: the program started on vsftpd's folder by its URL (the
# password in TARVO_FTP_PASSWORD), its window at 0,0 and 1200x700 once the
# folder was listed; sets WID and RIGHT (where the right side begins).
open_ftp_window() {
    export TARVO_FTP_PASSWORD="$TARVO_TEST_PASSWORD"
    start_app "ftp://$TARVO_TEST_USER@127.0.0.1:$FTP_PORT/"
    WID="$(app_window '^(Tarvo FTP|FTP: )')"
    _ftp_window_listed() { grep -q '"226 Directory send OK."' "$FTP_LOG" 2>/dev/null; }
    wait_for 30 _ftp_window_listed || fail "the server's folder was never listed"
    xdotool windowmove "$WID" 0 0 windowsize "$WID" 1200 700
    sleep 1
    RIGHT="$(right_side_x "$WID")"
}

# ---------------------------------------------------------------- a test editor

# install_test_editor SCRIPT EXTENSIONS: the program SCRIPT as the desktop
# application "Test Editor", chosen in the preferences for the name
# extensions EXTENSIONS (the preference's own text, as a person types it).
install_test_editor() {
    chmod 755 "$1"
    cat >"$WORK/test-editor.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test Editor
Exec=$1 %f
DESKTOP
    mkdir -p "$(dirname "$(PREFS_FILE)")"
    cat >"$(PREFS_FILE)" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>editorExtensions</key><array><dict>
<key>appPath</key><string>$WORK/test-editor.desktop</string>
<key>appName</key><string>Test Editor</string>
<key>extensions</key><string>$2</string>
</dict></array></dict></plist>
PLIST
}

# ---------------------------------------------------------------- renaming in a side

# rename_key WID X: F2 renames the chosen row of the side clicked at X
# (window coordinates), and the name's field is waited for: it covers part
# of the row's selection blue. A side busy with a listing (the refresh after
# a transfer) opens the field once the listing has ended.
rename_key() {
    local wid="$1" x="$2" before
    wait_for 10 _selection_shown "$wid" "$x" || fail "no row of the side at x $x is chosen for the rename"
    before="$(_selection_blue "$wid" "$x")"
    keys "$wid" F2
    wait_for 15 _rename_field_open "$wid" "$x" "$before" && return 0
    # A side busy with a command opens the field once it is free; a key lost
    # on a loaded display (a first-time tip taking the focus as it opens) is
    # pressed once more.
    echo "note: no field for the name after F2; pressed again" >&2
    keys "$wid" F2
    wait_for 15 _rename_field_open "$wid" "$x" "$before" || fail "F2 opened no field for the name on the side at x $x"
}
# The blue pixels are counted by ImageMagick alone: pixels_of's per-pixel
# condition takes about a second for an area this size, and the rename
# waits poll it.
_selection_blue() {
    local h x0=$(($2 - 100))
    [ "$x0" -ge 0 ] || x0=0
    h="$(xwininfo -id "$1" | awk '/Height:/ {print $2}')"
    import -window "$1" "$WORK/rename.png" 2>/dev/null || { echo 0; return; }
    convert "$WORK/rename.png" -crop "260x$((h - ROW_Y0 - 60))+$x0+$((ROW_Y0 - 12))" +repage -fuzz 12% \
        -fill black +opaque '#308cc6' -fill white -opaque '#308cc6' -format '%[fx:round(mean*w*h)]' info:
}
_selection_shown() { [ "$(_selection_blue "$1" "$2")" -gt 1500 ]; }
_rename_field_open() { [ "$(_selection_blue "$1" "$2")" -lt $(($3 - 800)) ]; }
