#!/bin/bash
# Journey: a hex document on a file named beyond ASCII is edited, and Ctrl+W
# asks whether to save the changes. Cancel keeps the window and the file as
# they were; Save writes the bytes typed and closes the window.
#
#   bash tests/e2e/hex_close_question.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init hex-close-question "$@"

NAME="Muutos ☀ データ.bin"
start_display
fresh_home
printf 'abcd' >"$HOME/$NAME"
cp "$HOME/$NAME" "$WORK/before.bin"
printf 'abcd\xca\xfe' >"$WORK/after.bin"

start_app "$HOME/$NAME"
MAIN="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
DOC="$(app_window "^$NAME\$")"
xdotool windowsize "$DOC" 760 480

# Two bytes typed at the end of the hex column.
click "$DOC" 150 200
keys "$DOC" ctrl+End
xdotool type --clearmodifiers --delay 60 "CAFE"
# The edited document's title starts with "*".
wait_for 20 has_window "^\\*$NAME\$" || fail "the edited document's title is not marked: $(window_title "$DOC")"
shot "$DOC" hex-close-edited

# Ctrl+W asks; Cancel (Escape) keeps everything as it was.
keys "$DOC" ctrl+w
wait_for 30 _dialog_window >/dev/null || fail "Ctrl+W asked nothing"
QUESTION="$(_dialog_window)"
shot "$QUESTION" hex-close-question
keys "$QUESTION" Escape
wait_for 20 window_gone "$QUESTION" || fail "the question stayed after Cancel"
has_window "^\\*$NAME\$" || fail "Cancel closed the document or forgot its changes"
cmp "$WORK/before.bin" "$HOME/$NAME" || fail "Cancel changed the file"

# Asked again, Save (Return) writes the bytes and closes the window.
keys "$DOC" ctrl+w
wait_for 30 _dialog_window >/dev/null || fail "the second Ctrl+W asked nothing"
QUESTION="$(_dialog_window)"
keys "$QUESTION" Return
wait_for 20 window_gone "$DOC" || fail "Save did not close the document"
cmp "$WORK/after.bin" "$HOME/$NAME" || fail "the saved file holds other bytes"
shot "$MAIN" hex-close-saved
grep -q "QFATAL\|Segmentation" "$WORK/app.log" && fail "the program reported a fault"
quit_app "$MAIN"
echo "PASS"
