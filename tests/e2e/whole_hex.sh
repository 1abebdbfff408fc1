#!/bin/bash
# Journey: a 4 GiB sparse file named beyond ASCII opened from a hex window's
# File menu, scrolled to its end, a byte pattern near the end found backwards, the data
# inspector showing the match as an integer and a float, the match replaced
# by other bytes, the document saved; cmp then finds the saved file equal to
# the original with those bytes changed.
#
#   bash tests/e2e/whole_hex.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init whole-hex "$@"

NAME="Valtava ☀ データ.bin"
SIZE=$((4 << 30))
MARK_AT=$((SIZE - 4093))
start_display
fresh_home
printf 'start' >"$HOME/start.bin"
truncate -s "$SIZE" "$HOME/$NAME"
# 1.0 as a little-endian float (1065353216 as an integer), a marker after it.
printf '\x00\x00\x80\x3fLOPPU' | dd of="$HOME/$NAME" bs=1 seek="$MARK_AT" conv=notrunc status=none
# The expected result: the same file with 1.5 in place of 1.0.
cp --sparse=always "$HOME/$NAME" "$WORK/expected.bin"
printf '\x00\x00\xc0\x3f' | dd of="$WORK/expected.bin" bs=1 seek="$MARK_AT" conv=notrunc status=none
# The inspector's rows: a signed integer, an unsigned one and a float.
mkdir -p "$(dirname "$(PREFS_FILE)")"
cat >"$(PREFS_FILE)" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>DataInspectorDefaults</key><array>
<dict><key>InspectorType</key><integer>0</integer></dict>
<dict><key>InspectorType</key><integer>1</integer></dict>
<dict><key>InspectorType</key><integer>2</integer></dict>
</array></dict></plist>
PLIST

start_app "$HOME/start.bin"
MAIN="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
HEX="$(app_window '^start\.bin$')"

# File > Open (the menu's first item), the name typed in the open panel.
keys "$HEX" alt+f
sleep 0.5
xdotool key --clearmodifiers Return
PANEL="$(new_window "$HEX" '^Open$')"
sleep 0.5
type_text "$PANEL" "$HOME/$NAME"
keys "$PANEL" Return
wait_for 20 window_gone "$PANEL" || fail "the open panel stayed"
DOC="$(app_window "^$NAME\$")"
xdotool windowsize "$DOC" 900 560
sleep 0.5
shot "$DOC" whole-hex-opened

# To the end: the last line's offset is near 4 GiB.
click "$DOC" 150 200
keys "$DOC" ctrl+End
sleep 0.5
shot "$DOC" whole-hex-end

# The four bytes of 1.0 searched backwards from the end (the find banner's
# previous-match button); the search has ended once the status line no
# longer shows the end's offset.
status_line() {
    local h
    h="$(window_geometry "$DOC" | cut -d' ' -f4)"
    import -window "$DOC" "$WORK/doc.png" 2>/dev/null &&
        convert "$WORK/doc.png" -crop "400x18+0+$((h - 18))" +repage "$1"
}
status_line "$WORK/status-start.png"
keys "$DOC" ctrl+f
sleep 0.5
xdotool type --clearmodifiers --delay 40 "0000803F"
PREVIOUS_X=816
BANNER_Y=95
click "$DOC" "$PREVIOUS_X" "$BANNER_Y"
status_moved() {
    status_line "$WORK/status-now.png" &&
        [ "$(compare -metric AE "$WORK/status-start.png" "$WORK/status-now.png" null: 2>&1 | cut -d' ' -f1)" -gt 20 ] 2>/dev/null
}
wait_for 60 status_moved || fail "the search found nothing: $(window_title "$DOC")"
sleep 1
shot "$DOC" whole-hex-found

# The match replaced by 1.5 from the replace field.
ln "$HOME/$NAME" "$WORK/before.bin"
click "$DOC" 300 93
xdotool type --clearmodifiers --delay 40 "0000C03F"
click "$DOC" "${REPLACE_X:-714}" "${REPLACE_Y:-96}"
sleep 0.5
# The banner closed (Escape), the four new bytes before the caret chosen:
# the inspector shows them as 1069547520 and 1.5.
keys "$DOC" Escape
sleep 0.3
xdotool key --clearmodifiers shift+Left shift+Left shift+Left shift+Left
sleep 0.5
shot "$DOC" whole-hex-replaced

keys "$DOC" ctrl+s
saved() { [ "$(stat -c %i "$HOME/$NAME")" != "$(stat -c %i "$WORK/before.bin")" ]; }
wait_for 80 saved || fail "the document was not saved"
wait_for 30 test "$(stat -c %s "$HOME/$NAME")" -eq "$SIZE" || fail "the saved file has $(stat -c %s "$HOME/$NAME") bytes"
cmp "$WORK/expected.bin" "$HOME/$NAME" || fail "the saved file differs from the expected bytes"
sleep 0.5
shot "$DOC" whole-hex-saved
grep -q "QFATAL\|Segmentation" "$WORK/app.log" && fail "the program reported a fault"
quit_app "$MAIN"
echo "PASS"
