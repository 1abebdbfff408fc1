#!/bin/bash
# The real program under Xvfb: it starts with a fresh home, shows its first
# window, is photographed, quits through its File menu with Ctrl+Q, and must
# end cleanly with its preferences written.
#
#   bash tests/e2e/main_window.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init main-window "$@"

start_display
fresh_home
start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"

# The window is drawn once the screen holds more than a handful of colours.
SHOT="$ARTIFACTS/screen.png"
drawn() {
    import -window root "$SHOT" 2>/dev/null || return 1
    [ "$(identify -format '%k' "$SHOT" 2>/dev/null || echo 0)" -gt 8 ]
}
wait_for 30 drawn || fail "the window was never drawn"
import -window "$WID" "$ARTIFACTS/main-window.png" || fail "no picture of the window"
echo "screenshots: $SHOT $ARTIFACTS/main-window.png"

# Quit through the menu's key.
quit_app "$WID"

PREFS="$(PREFS_FILE)"
[ -s "$PREFS" ] || fail "no preferences written"
for key in OpenedWindows Version LastStartDate Prefs; do
    grep -aq "$key" "$PREFS" || fail "preferences lack $key"
done
[ -d "$XDG_CACHE_HOME/Tarvo FTP/SORVELDB" ] || fail "no cache folder"
[ -d "$(DATA_DIR)" ] || fail "no data folder"
echo "PASS"
