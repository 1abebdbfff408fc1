#!/bin/bash
# `cmake --install` puts the program, its relaunch and owner-changing helpers,
# the polkit policy, the string tables, the desktop entry (the ftp URL
# handler) and the icon where freedesktop desktops look for them.
#   bash tests/e2e/install_layout.sh <build folder>
set -euo pipefail
BUILD="$1"
PREFIX="$(mktemp -d /tmp/tarvo-install-XXXXXX)"
trap 'rm -rf "$PREFIX"' EXIT
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$PREFIX/bin/tarvo-ftp" ] || fail "no program"
[ -x "$PREFIX/bin/tarvo-relaunch" ] || fail "no relaunch helper"
[ -x "$PREFIX/libexec/tarvo-ftp/Authorize" ] || fail "no owner and group helper"
[ -x "$PREFIX/bin/tarvo-ftp-script" ] || fail "no script client beside the program"
grep -q 'X-Tarvo-Tag=' "$PREFIX/share/tarvo-ftp/resources/Tarvo FTP Alias.desktop" || fail "no droplet template"
grep -q 'org.tarvo.ftp.Script' "$PREFIX/share/dbus-1/interfaces/org.tarvo.ftp.Script.xml" ||
    fail "no description of the script interface"
POLICY="$PREFIX/share/polkit-1/actions/com.tolvek.dts.authforuser.policy"
[ -f "$POLICY" ] || fail "no polkit policy"
grep -q '<action id="com.tolvek.dts.authforuser">' "$POLICY" || fail "policy names another action"
grep -q '<allow_active>auth_self</allow_active>' "$POLICY" || fail "policy does not ask the user's own password"
[ -f "$PREFIX/share/tarvo-ftp/resources/strings/shell.strings" ] || fail "no string tables"
DESKTOP="$PREFIX/share/applications/tarvo-ftp.desktop"
[ -f "$DESKTOP" ] || fail "no desktop entry"
grep -qx 'MimeType=x-scheme-handler/ftp;' "$DESKTOP" || fail "desktop entry does not handle ftp URLs"
grep -qx 'Exec=tarvo-ftp %u' "$DESKTOP" || fail "desktop entry does not start the program"
grep -qx 'Icon=tarvo-ftp' "$DESKTOP" || fail "desktop entry names no icon"
[ -f "$PREFIX/share/icons/hicolor/scalable/apps/tarvo-ftp.svg" ] || fail "no scalable icon"
[ -f "$PREFIX/share/icons/hicolor/128x128/apps/tarvo-ftp.png" ] || fail "no bitmap icon"
echo PASS
