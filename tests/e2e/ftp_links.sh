#!/bin/bash
# Journey: an ftp link opened while the program runs. The program runs on a
# session bus of the journey's own; a second `tarvo-ftp ftp://...` start
# (what a browser runs for a clicked link) whose folder has a name beyond
# ASCII hands the link to the running program and ends with status 0, and
# the running program connects a new tab to the loopback vsftpd at that
# folder. `gdbus call` to Open does the same; a caller of another user (the
# test account, let onto the bus) is refused and nothing connects.
#
#   bash tests/e2e/ftp_links.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init ftp-links "$@"
need_peers vsftpd dbus-daemon gdbus runuser

start_vsftpd
server_file "$FTP_ROOT" "Kesä kuvat/sauna_järvi.jpg" 2048
server_file "$FTP_ROOT" "other/muistio.txt"
start_display
fresh_home

# The journey's session bus: the program's user and, to be refused, the test account.
mkdir -p "$WORK/bus"
chmod 755 "$WORK/bus"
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
chmod 777 "$WORK/bus/socket"

logins() { grep -c '"230 Login successful."' "$FTP_LOG" 2>/dev/null || true; }
logged_in() { [ "$(logins)" -ge "$1" ]; }
changed_to() { grep -q "\"CWD $1\"" "$FTP_LOG" 2>/dev/null; }
owned() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.tarvo.ftp 2>/dev/null | grep -q true; }
app_windows() { xdotool search --all --onlyvisible --pid "$APP_PID" --name '^(Tarvo FTP|FTP: )' 2>/dev/null | wc -l; }
link() { echo "ftp://$TARVO_TEST_USER:$TARVO_TEST_PASSWORD@127.0.0.1:$FTP_PORT/$1"; }

start_app
WID="$(app_window '^Tarvo FTP')"
wait_for 20 owned || fail "the program did not take its name on the session bus"
shot "$WID" ftp-links-running
[ "$(logins)" -eq 0 ] || fail "the program logged in before any link"

# The browser's start: it hands the link over and ends at once.
status=0
timeout 30 "$PROGRAM" "$(link 'Kes%C3%A4%20kuvat/')" >>"$WORK/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the second start ended with status $status: $(cat "$WORK/second.log")"
wait_for 30 logged_in 1 || fail "the running program did not connect the link"
# vsftpd logs each byte beyond ASCII as "?".
wait_for 20 changed_to "Kes?? kuvat" || fail "the link's folder was not opened"
not_running "$APP_PID" && fail "the running program ended"
[ "$(app_windows)" -eq 1 ] || fail "the link opened $(app_windows) windows, not a tab of the one"
sleep 1
shot "$WID" ftp-links-second-start
window_title "$WID" | grep -q 'FTP: 127.0.0.1' || fail "the window does not show the connection: $(window_title "$WID")"

# gdbus to Open: a second connection, in the same window.
gdbus call --session --dest org.tarvo.ftp --object-path /org/tarvo/ftp \
    --method org.freedesktop.Application.Open "['$(link other/)']" "{}" >"$WORK/gdbus.log" 2>&1 ||
    fail "gdbus Open failed: $(cat "$WORK/gdbus.log")"
wait_for 30 logged_in 2 || fail "Open over the bus did not connect"
wait_for 20 changed_to "other" || fail "Open over the bus did not open its folder"
[ "$(app_windows)" -eq 1 ] || fail "Open opened another window"

# Another user is refused.
if runuser -u "$TARVO_TEST_USER" -- env DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
    gdbus call --session --dest org.tarvo.ftp --object-path /org/tarvo/ftp \
    --method org.freedesktop.Application.Open "['$(link other/)']" "{}" >"$WORK/other-user.log" 2>&1; then
    fail "a caller of another user was served"
fi
grep -q "AccessDenied" "$WORK/other-user.log" || fail "the other user was not refused: $(cat "$WORK/other-user.log")"
sleep 2
[ "$(logins)" -eq 2 ] || fail "the other user's call connected"
shot "$WID" ftp-links-after
quit_app "$WID"
echo "PASS"
