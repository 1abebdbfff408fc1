#!/bin/bash
# Journey: a text file of an FTP server edited in another application, the
# editor chosen for its extension in the preferences' table: the file is
# fetched to a private copy, the editor (a small program of the test) saves
# it twice, once by renaming a new file over it; each save goes back to the
# server through the transfer queue. When the editor ends, its copy goes.
# Then the raw command console beside the trace, in the window's drawer:
# typed commands go to the server, replies come back (a 5xx one in red).
#
#   bash tests/e2e/external_edit.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init external-edit "$@"
need_peers vsftpd

start_vsftpd
printf 'first line\r\nlone cr\rlast lf\n' >"$FTP_ROOT/muistio.txt"
chown -R "$TARVO_TEST_USER" "$FTP_ROOT"
start_display
fresh_home

# The editor: appends a line, then saves by rename, then quits.
EDITOR_SH="$WORK/test-editor.sh"
cat >"$EDITOR_SH" <<'SH'
#!/bin/sh
echo "$1" >>"$(dirname "$0")/editor.log"
sleep 1
printf 'saved in place\n' >>"$1"
sleep 3
cp "$1" "$1.new" && printf 'saved by rename\n' >>"$1.new" && mv "$1.new" "$1"
sleep 4
SH
install_test_editor "$EDITOR_SH" " txt, , HTML ,"
open_ftp_window

# The file chosen by its first letter, its context menu's "Edit With…".
click "$WID" $((RIGHT + 100)) 450
focus "$WID"
xdotool type --delay 30 "m"
y="$(chosen_row_wait 10 "$WID" $((RIGHT + 100)))" || fail "the file's row was not chosen"
shot "$WID" external-edit-chosen
click "$WID" $((RIGHT + 100)) "$y" 3
popup() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name '' 2>/dev/null); do
        [ "$id" = "$WID" ] && continue
        echo "$id"
        return 0
    done
    return 1
}
wait_for 10 popup >/dev/null || fail "no context menu opened on the file"
MENU="$(popup)"
sleep 0.3
shot root external-edit-menu
# "Edit With…": the second item a remote file enables (after Open).
xdotool key --delay 80 Down Down Return
wait_for 10 window_gone "$MENU" || fail "the context menu stayed open"

started() { [ -s "$WORK/editor.log" ]; }
wait_for 20 started || fail "the editor never started"
COPY="$(head -1 "$WORK/editor.log")"
case "$COPY" in
"$FTP_ROOT"*) fail "the editor got the server's own file" ;;
*/MOKT.*/muistio.txt) ;;
*) fail "the copy is not a private one: $COPY" ;;
esac
in_place() { grep -q 'saved in place' "$FTP_ROOT/muistio.txt"; }
wait_for 20 in_place || fail "the first save never reached the server: $(cat "$FTP_ROOT/muistio.txt")"
shot "$WID" external-edit-first-save
by_rename() { grep -q 'saved by rename' "$FTP_ROOT/muistio.txt"; }
wait_for 20 by_rename || fail "the save by rename never reached the server"
# The bytes the editor did not touch come back as they were, line ends too.
printf 'first line\r\nlone cr\rlast lf\nsaved in place\nsaved by rename\n' >"$WORK/expected.txt"
cmp "$WORK/expected.txt" "$FTP_ROOT/muistio.txt" || fail "the server holds other bytes: $(od -c "$FTP_ROOT/muistio.txt")"
shot "$WID" external-edit-second-save
gone() { [ ! -e "$COPY" ]; }
wait_for 20 gone || fail "the copy stayed after the editor ended"

# The console: the right half of the trace drawer along the window's bottom.
xdotool windowsize "$WID" 1200 560
wait_for 10 at_size "$WID" "0 0 1200 560" || fail "the window kept its size: $(window_geometry "$WID")"
keys "$WID" ctrl+alt+t
tall() { [ "$(window_geometry "$WID" | cut -d' ' -f4)" -gt 560 ]; }
wait_for 10 tall || fail "the trace drawer did not open"
H="$(window_geometry "$WID" | cut -d' ' -f4)"
# The drawer's first grip carries a tip over the console's last lines,
# shown a second after the grip is placed, which itself comes a moment after
# the drawer opens: on a loaded machine that is seconds.
tip_shown() { [ -n "$(tip_boxes "$1")" ]; }
wait_for 20 tip_shown "$WID" || echo "note: the drawer's tip did not show" >&2
close_tips "$WID"
click "$WID" 900 $((H - 60))
# Each command once the reply before it is in.
for command in SYST:215 STAT:211 XYZZY:500; do
    type_text "$WID" "${command%:*}"
    xdotool key Return
    answered() { grep -q "FTP response: .*\"${command#*:} " "$FTP_LOG"; }
    wait_for 10 answered || fail "the console did not send ${command%:*}"
    sleep 0.3
done
# Up recalls the last command, Down empties the line again.
xdotool key Up
sleep 0.3
shot "$WID" external-edit-console-recall
xdotool key Down
# The replies, blue and a red one (500), in the console's half.
console_pixels() { import -window "$WID" "$WORK/console.png" 2>/dev/null &&
    convert "$WORK/console.png" -crop "590x$((H - 580))+605+575" +repage -depth 8 txt:- | python3 -c '
import re, sys
red = blue = 0
for line in sys.stdin:
    m = re.search(r"\((\d+),(\d+),(\d+)", line)
    if m:
        r, g, b = map(int, m.groups())
        red += r > 180 and g < 90 and b < 90
        blue += b > 180 and r < 90 and g < 120
print(red, blue)'; }
# A tip that came later than the wait above is cleared as a person does.
coloured() { close_tips "$WID"; read -r RED BLUE <<<"$(console_pixels)"; [ "${RED:-0}" -gt 30 ] && [ "${BLUE:-0}" -gt 100 ]; }
wait_for 10 coloured || fail "the console shows no blue and red replies: $(console_pixels)"
shot "$WID" external-edit-console
grep -q '"215 UNIX Type: L8"' "$FTP_LOG" || fail "the server never answered SYST"
grep -q "QFATAL\|Segmentation" "$WORK/app.log" && fail "the program reported a fault"
quit_app "$WID"
echo "PASS"
