#!/bin/bash
# Help > Check for Updates as a person meets it: the update folder on a
# loopback HTTPS server holds a version file signed with the maker's Ed25519
# key, the release notes and the installer; the update window shows the notes
# and both versions, Download fetches the installer into Downloads, checks
# its SHA-256 and reveals it in the file manager (a stand-in on a private
# session bus that records what it was asked to show).
#
#   bash tests/e2e/check_updates.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init check-updates "$@"
command -v openssl >/dev/null 2>&1 || skip "needs openssl"
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || skip "needs python3-dbus and python3-gi"
command -v dbus-daemon >/dev/null 2>&1 || skip "needs dbus-daemon"

start_display
fresh_home
make_certificate

# The update folder and the installer beside it.
SITE="$WORK/site"
mkdir -p "$SITE/upd"
head -c 3000000 /dev/urandom >"$SITE/tarvo-ftp-99999.tar.gz"
SUM="$(sha256sum "$SITE/tarvo-ftp-99999.tar.gz" | cut -d' ' -f1)"
echo "99999:tarvo-ftp-99999.tar.gz:$SUM" >"$SITE/upd/updateDodo.ver"
openssl genpkey -algorithm ed25519 -out "$WORK/maker.pem" 2>/dev/null
openssl pkey -in "$WORK/maker.pem" -pubout -out "$WORK/maker.pub"
openssl pkeyutl -sign -rawin -inkey "$WORK/maker.pem" -in "$SITE/upd/updateDodo.ver" -out "$SITE/upd/updateDodo.ver.sig"
cat >"$SITE/upd/english.rtf" <<'RTF'
{\rtf1\ansi{\fonttbl\f0\fswiss Helvetica;}\f0\fs24 Tarvo FTP 9.9999\par\par
\bullet  Uploads resume where they stopped.\par
\bullet  The address book finds servers by name.\par
\bullet  Caf\'e9 names work everywhere.}
RTF

PORT="$(free_port)"
cat >"$WORK/https.py" <<'PY'
import functools, http.server, ssl, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[2])
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[3], sys.argv[4])
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
PY
/usr/bin/python3 "$WORK/https.py" "$PORT" "$SITE" "$WORK/tls/cert.pem" "$WORK/tls/key.pem" >"$WORK/https.log" 2>&1 &
track $!
E2E_LOGS+=("$WORK/https.log")
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }
wait_for 20 listening || fail "the HTTPS server did not start"

# A session bus with a file manager that records the items it shows.
mkdir -p "$WORK/bus"
cat >"$WORK/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$WORK/bus/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$WORK/bus.conf" --nofork >"$WORK/bus.log" 2>&1 &
track $!
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/bus/socket"
wait_for 20 test -S "$WORK/bus/socket" || fail "the session bus did not start: $(cat "$WORK/bus.log")"
cat >"$WORK/filemanager.py" <<'PY'
import sys
import dbus, dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib
DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.FileManager1", bus)
class FileManager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup):
        with open(sys.argv[1], "a") as shown:
            shown.write("\n".join(uris) + "\n")
FileManager(bus, "/org/freedesktop/FileManager1")
GLib.MainLoop().run()
PY
/usr/bin/python3 "$WORK/filemanager.py" "$WORK/shown" >"$WORK/filemanager.log" 2>&1 &
track $!
E2E_LOGS+=("$WORK/filemanager.log")
owned() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.FileManager1 2>/dev/null | grep -q true; }
wait_for 20 owned || fail "the file manager stand-in did not start"

# The update folder is set, the automatic check is off, the server's
# certificate was approved before.
mkdir -p "$(dirname "$(PREFS_FILE)")" "$(DATA_DIR)" "$HOME/Downloads"
KEY="$(cat "$WORK/maker.pub")"
cat >"$(PREFS_FILE)" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>UpdateFolderURL</key><string>https://127.0.0.1:$PORT/upd/</string>
<key>UpdatePublicKey</key><string>$KEY</string>
<key>Prefs</key><dict><key>CFU40</key><false/></dict>
</dict></plist>
PLIST
echo "127.0.0.1 $PORT $TLS_FINGERPRINT" >"$(DATA_DIR)/TrustedCertificates"

start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
sleep 2
[ ! -s "$WORK/https.log" ] || ! grep -q updateDodo "$WORK/https.log" || fail "the switched-off check ran at start"

# Help > Check for Updates, by its keys.
keys "$WID" alt+h
sleep 0.5
xdotool key u
UID_="$(app_window '^Tarvo FTP Update$')"
shot "$UID_" check-updates-window
grep -q 'GET /upd/updateDodo.ver.sig' "$WORK/https.log" || fail "the signature was not fetched"
grep -q 'GET /upd/english.rtf' "$WORK/https.log" || fail "the release notes were not fetched"

# Download: Return presses the default button.
keys "$UID_" Return
revealed() { grep -qF "file://$HOME/Downloads/tarvo-ftp-99999.tar.gz" "$WORK/shown" 2>/dev/null; }
wait_for 30 revealed || fail "the download was not revealed: $(cat "$WORK/shown" 2>/dev/null)"
cmp -s "$SITE/tarvo-ftp-99999.tar.gz" "$HOME/Downloads/tarvo-ftp-99999.tar.gz" || fail "the download differs"
[ "$(ls -A "$HOME/Downloads")" = "tarvo-ftp-99999.tar.gz" ] || fail "Downloads holds more: $(ls -A "$HOME/Downloads")"
wait_for 10 window_gone "$UID_" || fail "the update window stayed open"
shot "$WID" check-updates-done
quit_app "$WID"
echo "PASS"
