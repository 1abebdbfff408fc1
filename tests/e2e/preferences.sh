#!/bin/bash
# Journey: Edit > Preferences opened from the keyboard, each of the eight
# panes chosen in the window's button row and pictured; in the browser pane
# "show hidden files" is switched on (the home starts with it off and holds
# ".hidden-Ünïcødé"), the window closes, the store is written at once, and
# the open connection window's left side lists the hidden file (found by
# typing its name and renamed there).
#
#   bash tests/e2e/preferences.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init preferences "$@"

start_display
fresh_home
mkdir -p "$(dirname "$(PREFS_FILE)")"
cat >"$(PREFS_FILE)" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Prefs</key>
  <dict>
    <key>ShowHidden</key>
    <integer>0</integer>
  </dict>
</dict>
</plist>
PLIST
touch "$HOME/.hidden-Ünïcødé"
start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
shot "$WID" preferences-window

# Edit > Preferences: Alt+E opens the menu, Up goes to its last item.
keys "$WID" alt+e
sleep 0.5
xdotool key Up Return
PID="$(app_window '^General$')"
shot "$PID" preferences-pane-0

# The centres of the pane buttons, read off the labels under their icons:
# runs of dark text columns in that strip of the window's picture.
import -window "$PID" "$WORK/prefs.png"
read -r _ _ PW _ <<<"$(window_geometry "$PID")"
mapfile -t BUTTONS < <(convert "$WORK/prefs.png" -crop "${PW}x22+0+44" -colorspace gray -threshold 45% \
    -scale "${PW}x1!" -threshold 99% txt:- | python3 -c '
import re, sys
dark = []
for line in sys.stdin:
    m = re.match(r"(\d+),0: \(\s*(\d+)", line)
    if m: dark.append(int(m.group(2)) < 50)
runs, start, gap = [], None, 0
for x, d in enumerate(dark + [False] * 12):
    if d:
        if start is None: start = x
        gap, end = 0, x
    elif start is not None:
        gap += 1
        if gap > 9: runs.append((start + end) // 2); start = None
print("\n".join(map(str, runs)))')
[ "${#BUTTONS[@]}" -eq 8 ] || fail "the button row shows ${#BUTTONS[@]} labels, not 8: ${BUTTONS[*]}"
echo "pane buttons at x: ${BUTTONS[*]}"

TITLES=("General" "Browser" "FTP" "Transfers" "Actions" "Queue" "Notifications" "SSH Keys and Sharing")
titled() { [ "$(window_title "$PID")" = "$1" ]; }
for pane in 1 2 3 4 5 6 7; do
    click "$PID" "${BUTTONS[$pane]}" 30
    wait_for 10 titled "${TITLES[$pane]}" ||
        fail "pane $pane did not open: the window is titled $(window_title "$PID")"
    sleep 0.4
    shot "$PID" "preferences-pane-$pane"
    on_screen "$PID" || fail "pane $pane does not fit on the screen: $(frame_rect "$PID")"
done

# The browser pane: show hidden files (Alt+H), then the window closes.
click "$PID" "${BUTTONS[1]}" 30
wait_for 10 titled "Browser" || fail "the browser pane did not open again"
sleep 0.4
keys "$PID" alt+h
sleep 0.3
shot "$PID" preferences-hidden-on
keys "$PID" Escape
wait_for 10 window_gone "$PID" || fail "Escape left the preferences open"
shown_hidden() { python3 - "$(PREFS_FILE)" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    sys.exit(0 if plistlib.load(f).get("Prefs", {}).get("ShowHidden") == 1 else 1)
PY
}
wait_for 10 shown_hidden || fail "the store was not written when the preferences closed"

# The left side lists the hidden file: typed, it is chosen and renamed.
sleep 1
click "$WID" 150 450
type_text "$WID" ".hidden"
rename_key "$WID" 150
keys "$WID" ctrl+a
type_text "$WID" ".näkyvä-Ünïcødé"
keys "$WID" Return
wait_for 20 test -f "$HOME/.näkyvä-Ünïcødé" ||
    fail "the left side does not list the hidden file: $(ls -A "$HOME" | tr '\n' ' ')"
shot "$WID" preferences-hidden-listed
quit_app "$WID"
echo "PASS"
