#!/bin/bash
# Journey: a file named beyond ASCII is opened as a hex document through
# File > Open of a hex window, scrolled to its end, switched to overwrite
# mode in the toolbar, and typed over in the hex column. The title says the
# mode; the pictures show the bytes typed on the file's last line. Quitting
# asks about them, and Don't Save leaves the file as it was.
#
#   bash tests/e2e/hex_document.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init hex-document "$@"

NAME="Päivä ☀ データ.bin"
start_display
fresh_home
printf 'start' >"$HOME/start.bin"
# 300,000 bytes, the last line ending in a marker.
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(299990)) + b"LOPPU-END!")' >"$HOME/$NAME"

start_app "$HOME/start.bin"
MAIN="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
HEX="$(app_window '^start\.bin$')"
xdotool windowsize "$HEX" 760 480
sleep 0.5
shot "$HEX" hex-start

# File > Open: the open panel, the name typed.
keys "$HEX" ctrl+o
PANEL="$(new_window "$HEX" '^Open$')"
sleep 0.5
type_text "$PANEL" "$HOME/$NAME"
keys "$PANEL" Return
wait_for 20 window_gone "$PANEL" || fail "the open panel stayed"
DOC="$(app_window "^$NAME\$")"
xdotool windowsize "$DOC" 760 480
sleep 0.5
shot "$DOC" hex-opened

# Overwrite mode from the toolbar's mode control.
MODE_X="${HEX_MODE_X:-175}"
MODE_Y="${HEX_MODE_Y:-36}"
click "$DOC" "$MODE_X" "$MODE_Y"
sleep 0.5
xdotool key --clearmodifiers Down Return
overwrite() { [[ "$(window_title "$DOC")" == "$NAME **OVERWRITE MODE**" ]]; }
wait_for 10 overwrite || fail "the title does not show overwrite mode: $(window_title "$DOC")"

# To the end and over the last line's first bytes.
click "$DOC" 150 200
keys "$DOC" ctrl+End Home
sleep 0.3
xdotool type --clearmodifiers --delay 60 "CAFE"
sleep 0.5
shot "$DOC" hex-typed-at-end
grep -q "QFATAL\|Segmentation" "$WORK/app.log" && fail "the program reported a fault"

# Quitting asks about the typed bytes; Don't Save (Tab from Save, then
# Space) quits and leaves the file as it was.
cp "$HOME/$NAME" "$WORK/before.bin"
keys "$MAIN" ctrl+q
wait_for 30 _dialog_window >/dev/null || fail "quitting asked nothing about the typed bytes"
QUESTION="$(_dialog_window)"
shot "$QUESTION" hex-quit-question
keys "$QUESTION" Tab space
app_ended
cmp "$WORK/before.bin" "$HOME/$NAME" || fail "Don't Save changed the file"
echo "PASS"
