#!/bin/bash
# Journey: locked windows move together. The program comes back with three
# connection windows, the first two locked, and the transfer window, locked.
# Moving the transfer window moves the two locked connection windows by as
# much, keeping their distances; the unlocked one stays. Moving the unlocked
# one moves nothing else; moving a locked connection window leads the group.
# Minimising the transfer window hides the group, bringing it back shows it;
# activating one of the group raises the others over the unlocked window.
# The same windows are locked after a restart.
#
#   bash tests/e2e/locked_windows.sh <path of tarvo-ftp> <artefact folder>
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_init locked-windows "$@"

start_display
fresh_home
mkdir -p "$(dirname "$(PREFS_FILE)")"
cat >"$(PREFS_FILE)" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>OpenedWindows</key><integer>3</integer>
<key>MOKTWindow1Lock</key><true/>
<key>MOKTWindow2Lock</key><true/>
<key>TQOpen</key><true/>
<key>TQLock</key><true/>
<key>sorvLaunchedAlready</key><true/>
</dict></plist>
PLIST
start_app
TW="$(app_window '^Transfer Manager$')"
three() { [ "$(xdotool search --all --onlyvisible --pid "$APP_PID" --name '^Tarvo FTP \(' 2>/dev/null | wc -l)" -eq 3 ]; }
wait_for 30 three || fail "three connection windows did not come back"
read -r -a WINDOWS <<<"$(xdotool search --all --onlyvisible --pid "$APP_PID" --name '^Tarvo FTP \(' | tr '\n' ' ')"
ALL=("${WINDOWS[@]}" "$TW")

# origin WID: "X Y" of the window's frame.
origin() { window_geometry "$1" | cut -d' ' -f1,2; }
# Every window's origin, one "WID X Y" line each.
places() { local w; for w in "${ALL[@]}"; do echo "$w $(origin "$w")"; done; }
still() {
    places >"$WORK/now"
    sleep 0.5
    places | cmp -s - "$WORK/now"
}
# move_by WID DX DY: the window manager moves the window; waits until every
# window stands still again, the old places in $WORK/before.
move_by() {
    local x y
    wait_for 10 still || fail "the windows did not stand still: $(places)"
    places >"$WORK/before"
    read -r x y <<<"$(origin "$1")"
    xdotool windowmove "$1" "$((x + $2))" "$((y + $3))"
    wait_for 10 _moved_by "$1" "$((x + $2))" "$((y + $3))" || fail "window $1 did not move: $(origin "$1")"
    sleep 0.3
    wait_for 10 still || fail "the windows did not stand still: $(places)"
}
_moved_by() { [ "$(origin "$1")" = "$2 $3" ]; }
# moved WID DX DY: the window is at its place before the last move plus (DX, DY).
moved() {
    local x y
    read -r x y <<<"$(grep "^$1 " "$WORK/before" | cut -d' ' -f2,3)"
    [ "$(origin "$1")" = "$((x + $2)) $((y + $3))" ]
}
whole() { import -window root "$ARTIFACTS/$1.png" 2>/dev/null && echo "screenshot: $ARTIFACTS/$1.png"; }

whole locked-windows-start
# The transfer window leads: the followers move with it; the unlocked window
# (the one of the three that stays) is found so.
move_by "$TW" 120 60
FOLLOWERS=()
LOOSE=()
for w in "${WINDOWS[@]}"; do
    if moved "$w" 120 60; then
        FOLLOWERS+=("$w")
    elif moved "$w" 0 0; then
        LOOSE+=("$w")
    else
        fail "window $w neither followed nor stayed: $(cat "$WORK/before"), now $(places)"
    fi
done
[ "${#FOLLOWERS[@]}" -eq 2 ] && [ "${#LOOSE[@]}" -eq 1 ] ||
    fail "not two locked windows following and one unlocked staying: $(cat "$WORK/before"), now $(places)"
whole locked-windows-moved

# The unlocked window moves alone.
move_by "${LOOSE[0]}" -60 40
for w in "${FOLLOWERS[@]}" "$TW"; do moved "$w" 0 0 || fail "window $w followed the unlocked window: $(places)"; done

# A locked connection window leads the group, the unlocked one stays.
move_by "${FOLLOWERS[0]}" -100 -30
for w in "${FOLLOWERS[1]}" "$TW"; do
    moved "$w" -100 -30 || fail "window $w did not follow by (-100, -30): $(cat "$WORK/before"), now $(places)"
done
moved "${LOOSE[0]}" 0 0 || fail "the unlocked window moved with the group: $(places)"
whole locked-windows-led

# Minimising the transfer window hides the locked connection windows with
# it; bringing it back shows them again where they were.
minimised() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
all_hidden() { local w; for w in "$@"; do ! _visible "$w" || return 1; done; }
all_shown() { local w; for w in "$@"; do _visible "$w" || return 1; done; }
places >"$WORK/before"
xdotool windowminimize "$TW"
wait_for 10 minimised "$TW" || fail "the transfer window was not minimised"
wait_for 10 all_hidden "${FOLLOWERS[@]}" || fail "the locked windows stayed with the transfer window minimised"
_visible "${LOOSE[0]}" || fail "the unlocked window went with the group"
whole locked-windows-minimised
xdotool windowactivate "$TW"
wait_for 10 all_shown "$TW" "${FOLLOWERS[@]}" || fail "the group did not come back with the transfer window"
wait_for 10 still || fail "the windows did not stand still: $(places)"
for w in "${ALL[@]}"; do moved "$w" 0 0 || fail "window $w came back elsewhere: $(cat "$WORK/before"), now $(places)"; done

# Activating a locked window brings the group over the unlocked one.
# stack_rank WID: the window's place in the stacking order, bottom first.
stack_rank() {
    local id rank=0
    for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr ',' ' '); do
        rank=$((rank + 1))
        [ "$((id))" = "$1" ] && echo "$rank"
    done
    return 0
}
above_loose() {
    local w loose
    loose="$(stack_rank "${LOOSE[0]}")"
    for w in "${ALL[@]}"; do
        [ "$w" = "${LOOSE[0]}" ] || [ "$(stack_rank "$w")" -gt "$loose" ] || return 1
    done
}
xdotool windowactivate "${LOOSE[0]}"
wait_for 10 is_active "${LOOSE[0]}" || fail "the unlocked window did not come forward"
xdotool windowactivate "${FOLLOWERS[1]}"
wait_for 10 above_loose || fail "the group did not come over the unlocked window: $(xprop -root _NET_CLIENT_LIST_STACKING)"
whole locked-windows-raised
shot "$TW" locked-windows-transfers
shot "${FOLLOWERS[0]}" locked-windows-connection
quit_app "${FOLLOWERS[0]}"

# After a restart the same windows are locked: two connection windows follow
# the transfer window by as much, one stays.
start_app
TW="$(app_window '^Transfer Manager$')"
wait_for 30 three || fail "three connection windows did not come back after the restart"
read -r -a WINDOWS <<<"$(xdotool search --all --onlyvisible --pid "$APP_PID" --name '^Tarvo FTP \(' | tr '\n' ' ')"
ALL=("${WINDOWS[@]}" "$TW")
move_by "$TW" 40 30
count=0
for w in "${WINDOWS[@]}"; do
    if moved "$w" 40 30; then
        count=$((count + 1))
    else
        moved "$w" 0 0 || fail "window $w neither followed nor stayed after the restart: $(cat "$WORK/before"), now $(places)"
    fi
done
[ "$count" -eq 2 ] || fail "$count connection windows locked after the restart, not 2: $(places)"
quit_app "$TW"
