#!/bin/bash
# Journey: local work on files named beyond ASCII. A file is encrypted with
# a password beyond ASCII through File > Encrypt (the sheet's two password
# fields, Return); `openssl enc -d -pbkdf2` reads the result back with the same
# password. The encrypted file is then decrypted the same way and holds the
# original bytes again.
#
#   bash tests/e2e/whole_local_work.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init whole-local-work "$@"

start_display
fresh_home
SECRET="Salaisuus ö"
PASSWORD="sala-sana ☀ äö"
head -c 200000 /dev/urandom >"$HOME/$SECRET.bin"
mkdir -p "$HOME/Avattu ü"

whole_local_start

# choose NAME: the left side's row of that name, chosen by typing it.
choose() { whole_local_choose "$WID" 80 "$1" >/dev/null; }
# file_item PER_MILLE SHOT: the File menu's item at that share of its height.
ENCRYPT_AT=690
file_item() { whole_local_menu_item "$WID" "${TITLES[0]}" "$1" "$2"; }
# password_sheet SHOT SECOND: the password typed, SECOND in the next field
# (the password again, or where the result goes), Return.
password_sheet() {
    wait_for 20 window_beside "$WID" >/dev/null || fail "File > Encrypt opened no sheet"
    local sheet
    sheet="$(window_beside "$WID")"
    sleep 0.5
    type_text "$sheet" "$PASSWORD"
    xdotool key Tab
    xdotool type --delay 20 "$2"
    shot "$sheet" "$1"
    xdotool key Return
    wait_for 20 window_gone "$sheet" || fail "the sheet stayed after Return"
}

choose "$SECRET.bin"
file_item "$ENCRYPT_AT" whole-local-file-menu
password_sheet whole-local-encrypt "$PASSWORD"
ENC="$HOME/$SECRET.bin.enc"
wait_for 30 test -s "$ENC" || fail "no encrypted file: $(ls "$HOME" | tr '\n' ' ')"
openssl_reads() {
    openssl enc -d -aes-256-cbc -pbkdf2 -iter 600000 -md sha256 -pass "pass:$PASSWORD" -in "$ENC" 2>/dev/null |
        cmp -s - "$HOME/$SECRET.bin"
}
wait_for 10 openssl_reads || fail "openssl enc does not decrypt the file to the original bytes"
[ "$(head -c 8 "$ENC")" = "Salted__" ] || fail "the encrypted file lacks the salt header"

choose "$SECRET.bin.enc"
file_item "$ENCRYPT_AT" whole-local-file-menu-enc
# Decrypted into a folder of its own, typed in the sheet's output field.
password_sheet whole-local-decrypt "$HOME/Avattu ü"
wait_for 30 cmp -s "$HOME/Avattu ü/$SECRET.bin.enc" "$HOME/$SECRET.bin" ||
    fail "the decrypted file differs: $(ls -l "$HOME" | tr '\n' ' ')"
sleep 1
shot "$WID" whole-local-decrypted
quit_app "$WID"
echo "PASS"
