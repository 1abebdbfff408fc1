#!/bin/bash
# Journey: the first start on a fresh home folder. The window opens, the
# address book holds no server, the window is moved and sized, the program
# quits; started again it brings the window back where it was left, and its
# toolbar's first button opens the address book.
#
#   bash tests/e2e/first_start.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init first-start "$@"

start_display
fresh_home
start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
shot "$WID" first-start-window

# No server in the address book: its store, where the program made one, has
# no entries and no folders (only the fixed groups).
BOOK="$(DATA_DIR)/Bookmark"
if [ -f "$BOOK" ]; then
    count="$(sqlite3 "file:$BOOK?mode=ro" 'SELECT count(*) FROM TreeNode WHERE kind <> 0')" ||
        fail "the address book cannot be read"
    [ "$count" -eq 0 ] || fail "a fresh address book holds $count entries"
fi

# The person moves the window and makes it smaller.
xdotool windowmove "$WID" 130 90 windowsize "$WID" 860 520
WANTED="130 90 860 520"
wait_for 10 at_size "$WID" "$WANTED" || fail "the window did not move: $(window_geometry "$WID")"
shot "$WID" first-start-moved
quit_app "$WID"
grep -aq "MOKTWindow1" "$(PREFS_FILE)" || fail "the window's place was not kept"

# The second start: the window comes back at the same place and size.
start_app
WID="$(app_window '^Tarvo FTP( \([0-9]+\))?$')"
wait_for 10 at_size "$WID" "$WANTED" ||
    fail "the window came back at $(window_geometry "$WID"), not at $WANTED"
shot "$WID" first-start-again

# The way to a server a newcomer sees: the toolbar's first button opens the
# address book (here in a window of its own).
quit_app "$WID"
prefs ABinWindow
start_app
WID="$(app_window '^Tarvo FTP \([0-9]+\)$')"
click "$WID" 20 37
AB="$(new_window "$WID" '^Address Book$')"
shot "$AB" first-start-address-book
quit_app "$WID"
echo "PASS"
