#!/bin/bash
# Journey: a PNG opens as a hex document with the inspector strip (two
# rows from the stored defaults) and the template panel shown. The first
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
# The template panel shown, and two inspector rows: unsigned big-endian in
# hexadecimal, UTF-8 text.
/usr/bin/python3 - "$(PREFS_FILE)" <<'PY'
import plistlib, sys
rows = [{"InspectorType": 1, "Endianness": 1, "NumberBase": 1},
        {"InspectorType": 3, "Endianness": 0, "NumberBase": 0}]
with open(sys.argv[1], "wb") as f:
    plistlib.dump({"RepresenterIsShown FileDataDocument binaryTemplateRepresenter": True,
                   "DataInspectorDefaults": rows}, f)
PY

start_app "$HOME/image.png"
DOC="$(app_window '^image\.png$')"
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
stored() { grep -q "PNG" "$(PREFS_FILE)" 2>/dev/null; }
grep -q "QFATAL\|Segmentation" "$WORK/app.log" && fail "the program reported a fault"
quit_app "$(app_window '^image\.png$')"
wait_for 10 stored || fail "the chosen template was not stored"
echo "PASS"
