#!/bin/bash
# Journey: a PNG opens as a hex document with the inspector strip (two
# rows from the stored defaults); View > Binary Template shows the template
# panel, and the menu item has its check mark. The first
# bytes are selected from the keyboard and the strip shows them; the PNG
# template is chosen in the panel's pop-up and its outline lists the
# signature and the chunks; a field's row colours its bytes.
#
#   bash tests/e2e/hex_templates.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init hex-templates "$@"
command -v convert >/dev/null || skip "ImageMagick's convert is not installed"

start_display
fresh_home
convert -size 7x5 xc:red "png:$HOME/image.png"
mkdir -p "$(DATA_DIR)/Templates" "$(dirname "$(PREFS_FILE)")"
cp "$(dirname "$0")/../data/templates/PNG.tcl" "$(DATA_DIR)/Templates/PNG.tcl"
# Two inspector rows: unsigned big-endian in hexadecimal, UTF-8 text.
/usr/bin/python3 - "$(PREFS_FILE)" <<'PY'
import plistlib, sys
rows = [{"InspectorType": 1, "Endianness": 1, "NumberBase": 1},
        {"InspectorType": 3, "Endianness": 0, "NumberBase": 0}]
with open(sys.argv[1], "wb") as f:
    plistlib.dump({"DataInspectorDefaults": rows}, f)
PY

start_app "$HOME/image.png"
DOC="$(app_window '^image\.png$')"
# View > Binary Template, the menu's last item (Up from the first wraps).
view_menu_last() {
    keys "$DOC" alt+v
    wait_for 10 window_beside "$DOC" >/dev/null || fail "the View menu did not open"
    MENU="$(window_beside "$DOC")"
    xdotool key --clearmodifiers Up
    sleep 0.3
}
# The panel widens the window by its own width.
BEFORE="$(window_geometry "$DOC")"
grown() { [ "$(window_geometry "$DOC")" != "$BEFORE" ]; }
view_menu_last
snap "$MENU" templates-menu
xdotool key --clearmodifiers Return
wait_for 20 grown || fail "View > Binary Template did not show the panel"
view_menu_last
snap "$MENU" templates-menu-checked
xdotool key --clearmodifiers Escape
xdotool windowsize "$DOC" 1100 560
sleep 1
shot "$DOC" templates-opened

# The signature's bytes 1 to 4 ("PNG" and CR) selected from the keyboard.
click "$DOC" 150 200
keys "$DOC" ctrl+Home Right shift+Right shift+Right shift+Right shift+Right
sleep 0.5

# The pop-up at the panel's top: None is chosen; the next item is PNG.
POPUP_X="${HEX_POPUP_X:-970}"
POPUP_Y="${HEX_POPUP_Y:-60}"
click "$DOC" "$POPUP_X" "$POPUP_Y"
sleep 0.5
xdotool key --clearmodifiers Down Return
sleep 1
shot "$DOC" templates-png
# The IHDR chunk's width: its row selected, its bytes coloured in the columns.
click "$DOC" "${HEX_FIELD_X:-880}" "${HEX_FIELD_Y:-160}"
sleep 0.5
shot "$DOC" templates-field
stored() {
    /usr/bin/python3 - "$(PREFS_FILE)" <<'PY' 2>/dev/null
import plistlib, sys
prefs = plistlib.load(open(sys.argv[1], "rb"))
shown = prefs.get("RepresenterIsShown FileDataDocument binaryTemplateRepresenter")
sys.exit(0 if shown is True and b"PNG" in open(sys.argv[1], "rb").read() else 1)
PY
}
grep -q "QFATAL\|Segmentation" "$WORK/app.log" && fail "the program reported a fault"
quit_app "$(app_window '^image\.png$')"
wait_for 10 stored || fail "the chosen template and the shown panel were not stored"
echo "PASS"
