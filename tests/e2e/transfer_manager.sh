#!/bin/bash
# The real program under Xvfb: its Window menu opens the transfer manager,
# which is photographed; the program then quits through Ctrl+Q and must
# end cleanly, remembering that the transfer manager was open.
#
#   bash tests/e2e/transfer_manager.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
PROGRAM="$1"
ARTIFACTS="$2"
mkdir -p "$ARTIFACTS"

WORK="$(mktemp -d /tmp/tarvo-e2e-XXXXXX)"
XVFB_PID=""
APP_PID=""
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; [ -f "$WORK/app.log" ] && sed 's/^/  app: /' "$WORK/app.log" >&2; exit 1; }

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local limit="$1"; shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

# Xvfb picks a free display itself and writes its number when it is ready.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
wait_for 20 test -s "$WORK/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$WORK/display")"

export HOME="$WORK/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb

"$PROGRAM" >"$WORK/app.log" 2>&1 &
APP_PID=$!

WID="$(timeout 30 xdotool search --sync --onlyvisible --name '^Tarvo FTP( \([0-9]+\))?$' | head -n1)" || fail "no window appeared"
[ -n "$WID" ] || fail "no window appeared"

# The window is drawn once the screen holds more than a handful of colours.
drawn() {
    import -window root "$SHOT" 2>/dev/null || return 1
    [ "$(identify -format '%k' "$SHOT" 2>/dev/null || echo 0)" -gt 8 ]
}
SHOT="$ARTIFACTS/screen.png"

# The Window menu's Transfers item, by its mnemonics.
xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
xdotool key --clearmodifiers alt+w
sleep 0.3
xdotool key --clearmodifiers t
TID="$(timeout 30 xdotool search --sync --onlyvisible --name '^Transfer Manager$' | head -n1)" || fail "no transfer manager"
[ -n "$TID" ] || fail "no transfer manager"
sleep 0.5
import -window "$TID" "$ARTIFACTS/transfer-manager-window.png" || fail "no picture of the transfer manager"
[ "$(identify -format '%k' "$ARTIFACTS/transfer-manager-window.png" 2>/dev/null || echo 0)" -gt 8 ] ||
    fail "the transfer manager was never drawn"
echo "screenshot: $ARTIFACTS/transfer-manager-window.png"

xdotool windowfocus --sync "$TID" 2>/dev/null || xdotool windowfocus "$TID"
xdotool key --clearmodifiers ctrl+q
ended() { ! kill -0 "$APP_PID" 2>/dev/null; }
wait_for 30 ended || fail "the program did not quit"
set +e
wait "$APP_PID"
STATUS=$?
set -e
APP_PID=""
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
PREFS="$XDG_CONFIG_HOME/Tarvo FTP/UserDefaults.plist"
[ -s "$PREFS" ] || fail "no preferences written"
grep -aq "TQOpen" "$PREFS" || fail "preferences lack TQOpen"
echo "PASS"
