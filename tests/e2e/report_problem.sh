#!/bin/bash
# Help > Report a Problem as a person meets it: the program dies of a fatal
# signal and leaves a crash report; started again, its report window offers
# that report, and Send mails the address, the comment and the report over
# STARTTLS to a mail relay on loopback (aiosmtpd, storing what it receives);
# the program answers that the report has been sent.
#
#   bash tests/e2e/report_problem.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init report-problem "$@"
/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null || skip "needs python3-aiosmtpd"

start_display
fresh_home
make_certificate
PORT="$(free_port)"
BOX="$WORK/mailbox"
/usr/bin/python3 -m aiosmtpd -n -l "127.0.0.1:$PORT" --tlscert "$WORK/tls/cert.pem" --tlskey "$WORK/tls/key.pem" \
    -c aiosmtpd.handlers.Mailbox "$BOX" >"$WORK/smtp.log" 2>&1 &
track $!
E2E_LOGS+=("$WORK/smtp.log")
greets() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT" && read -r -t 2 line <&3 && [[ "$line" == 220* ]]) 2>/dev/null; }
wait_for 20 greets || fail "aiosmtpd did not start"

# The relay is set in the preferences, and its certificate was approved
# before for its host and port.
mkdir -p "$(dirname "$(PREFS_FILE)")" "$(DATA_DIR)"
cat >"$(PREFS_FILE)" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>ReportMailHost</key><string>127.0.0.1</string>
<key>ReportMailPort</key><integer>$PORT</integer>
<key>SupportMailbox</key><string>support@tarvo.test</string>
</dict></plist>
PLIST
echo "127.0.0.1 $PORT $TLS_FINGERPRINT" >"$(DATA_DIR)/TrustedCertificates"

# A fatal signal ends the program and leaves its report.
start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
kill -SEGV "$APP_PID"
wait_for 30 not_running "$APP_PID" || fail "the program outlived SIGSEGV"
status=0
wait "$APP_PID" || status=$?
APP_PID=""
[ "$status" -eq $((128 + 11)) ] || fail "the program ended with status $status, not by SIGSEGV"
REPORTS="$(DATA_DIR)/DiagnosticReports"
REPORT="$(ls "$REPORTS" 2>/dev/null | head -n1)"
[[ "$REPORT" =~ ^Tarvo\ FTP_[0-9]{12}_[0-9]+\.crash$ ]] || fail "no crash report in $REPORTS: '$REPORT'"
grep -q '^Signal: 11 (SIGSEGV)$' "$REPORTS/$REPORT" || fail "the report names no SIGSEGV"

# Started again: Help > Report a Problem, by its keys.
start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
keys "$WID" alt+h
sleep 0.5
xdotool key r
RID="$(app_window '^Report a Problem$')"
shot "$RID" report-problem-window
type_text "$RID" "me@tarvo.test"
keys "$RID" Tab
type_text "$RID" "It stopped while I browsed."
shot "$RID" report-problem-filled
# Send, at the window's bottom right.
eval "$(xdotool getwindowgeometry --shell "$RID")"
click "$RID" $((WIDTH - 55)) $((HEIGHT - 27))

# The answer, and the mail as the relay stored it.
AID="$(new_window "$WID" '^Tarvo FTP$')"
shot "$AID" report-problem-sent
delivered() { [ -n "$(ls "$BOX/new" 2>/dev/null)" ]; }
wait_for 10 delivered || fail "the relay received no mail"
MAIL="$BOX/new/$(ls "$BOX/new" | head -n1)"
for text in 'X-MailFrom: me@tarvo.test' 'X-RcptTo: support@tarvo.test' 'It stopped while I browsed.' \
    'Signal: 11 (SIGSEGV)' 'filename=TarvoFTP_Log.txt' 'Subject: AFS (Tarvo FTP Dodo): User Crash Tarvo FTP'; do
    grep -qF "$text" "$MAIL" || fail "the mail lacks '$text': $(head -c 3000 "$MAIL")"
done
! grep -q 'Binary Images' "$MAIL" || fail "the mail carries the report's mappings"
keys "$AID" Return
wait_for 10 window_gone "$AID" || fail "OK left the answer open"
quit_app "$WID"
echo "PASS"
