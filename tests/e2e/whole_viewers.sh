#!/bin/bash
# Journey: the viewers of the whole program. A text file of an FTP server
# (its name and text beyond ASCII) is viewed: the program fetches it and
# the quick-look window shows its text. A local picture shows in the
# preview drawer. A remote file edited in another application (a small
# program of the test, the editor chosen for the extension) goes back to
# the server on its save.
#
#   bash tests/e2e/whole_viewers.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init whole-viewers "$@"
need_peers vsftpd

FTP_UTF8=YES start_vsftpd
TEXT='Hyvää huomenta – ääkköset ja € näkyvät.'
printf '%s\n' "$TEXT" >"$FTP_ROOT/lukemisto ä.txt"
printf 'ensimmäinen rivi\n' >"$FTP_ROOT/muokattava ö.txt"
chown -R "$TARVO_TEST_USER" "$FTP_ROOT"
start_display
fresh_home
mkdir -p "$HOME/Kuvat"
convert -size 640x480 gradient:orange-purple "$HOME/Kuvat/auringonlasku.png"

# The editor: adds a line to the file it is given, saves and quits.
EDITOR_SH="$WORK/test-editor.sh"
cat >"$EDITOR_SH" <<'SH'
#!/bin/sh
echo "$1" >>"$(dirname "$0")/editor.log"
sleep 1
printf 'muokattu ✓\n' >>"$1"
sleep 3
SH
install_test_editor "$EDITOR_SH" "txt"
open_ftp_window

# choose SIDE_X LETTERS: the row of that side chosen by typing; its middle.
choose() {
    click "$WID" "$1" 450
    focus "$WID"
    xdotool type --delay 40 "$2"
    wait_for 10 chosen_row_y "$WID" "$1" >/dev/null || fail "typing '$2' chose no row"
    chosen_row_y "$WID" "$1"
}

# 1. The remote text viewed: its context menu's "View", the fifth item.
y="$(choose $((RIGHT + 100)) l)"
whole_viewers_context_item "$WID" $((RIGHT + 100)) "$y" 4 whole-viewers-menu
wait_for 20 window_beside "$WID" >/dev/null || fail "viewing opened no quick-look window"
PANEL="$(window_beside "$WID")"
shot "$PANEL" whole-viewers-text
# Its text, as a person would copy it from the window.
click "$PANEL" 250 200
xdotool key --window "$PANEL" ctrl+a ctrl+c
copied() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$TEXT" ]; }
wait_for 10 copied || fail "the quick-look window shows other text: $(xclip -o -selection clipboard 2>&1)"
xdotool key --window "$PANEL" Escape
wait_for 10 window_gone "$PANEL" || fail "Escape did not close the quick-look window"

# 2. A local picture in the preview drawer: View > Preview, after Trace and Both Sides.
y="$(choose 80 Kuvat)"
double_click "$WID" 80 "$y"
sleep 1
mapfile -t TITLES < <(menu_titles "$WID")
[ "${#TITLES[@]}" -ge 3 ] || fail "the menu bar shows ${#TITLES[@]} titles"
focus "$WID"
click "$WID" "${TITLES[2]}" 12
wait_for 10 window_beside "$WID" >/dev/null || fail "the View menu did not open"
xdotool key Down Down Down Return
sleep 1
choose 80 aur >/dev/null
wait_for 15 drawer_picture "$WID" || fail "the preview drawer does not show the chosen picture"
shot "$WID" whole-viewers-picture

# 3. The remote file edited in the editor for its extension, saved, sent back.
RIGHT="$(right_side_x "$WID")"
y="$(choose $((RIGHT + 100)) m)"
# "Edit With…", the fourth item.
whole_viewers_context_item "$WID" $((RIGHT + 100)) "$y" 3 whole-viewers-edit-menu
started() { [ -s "$WORK/editor.log" ]; }
wait_for 20 started || fail "the editor never started"
case "$(head -1 "$WORK/editor.log")" in
"$FTP_ROOT"*) fail "the editor got the server's own file" ;;
*/MOKT.*/"muokattava ö.txt") ;;
*) fail "the editor got no private copy: $(head -1 "$WORK/editor.log")" ;;
esac
# The bytes come back as the editor left them: no CR is added on the way.
saved() { [ "$(cat "$FTP_ROOT/muokattava ö.txt")" = "$(printf 'ensimmäinen rivi\nmuokattu ✓')" ]; }
wait_for 20 saved || fail "the save never reached the server: $(od -c "$FTP_ROOT/muokattava ö.txt" | head)"
shot "$WID" whole-viewers-saved
grep -q "QFATAL\|Segmentation" "$WORK/app.log" && fail "the program reported a fault"
quit_app "$WID"
echo "PASS"
