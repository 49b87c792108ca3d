#!/bin/sh
# A player's save and demo pages through the built program, headless on the sample game's box room: a
# save, the Load Game page opened by its command, its card picked with the keys and loaded; a recorded
# demo, the demos page opened, its row played with the keys.
# Usage: save_pages_check.sh <zorva> <game folder>
set -eu
zorva=$1
game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder="$work/user/zorva-source-port/kx1"
waits="+wait +wait +wait +wait +wait +wait"

run() {
    log=$1
    shift
    # shellcheck disable=SC2086
    "$zorva" -basedir "$game" -userdir "$work/user" -headless -width 640 -height 360 -fixedstep 8 \
        -autoquit 4 "$@" >"$work/$log" 2>&1 || { cat "$work/$log"; exit 1; }
}
fail() {
    echo "$1"
    cat "$work/$2"
    ls -la "$folder" 2>/dev/null || true
    exit 1
}

# The newest save is the Load Game page's first card: Enter on it loads it.
# shellcheck disable=SC2086
run load.log +sv_autosave 0 +map start $waits +save s1 $waits +menu_load $waits +screenshot $waits \
    "+menu_keys ENTER" $waits
grep -q "^Game saved\.$" "$work/load.log" || fail "the save was not written" load.log
grep -q "^Loading s1\.\.\.$" "$work/load.log" || fail "the Load Game card did not load s1" load.log
[ -f "$folder/krask0000.png" ] || fail "no screenshot of the Load Game page" load.log

# Down twice passes the autosaves card to the older save.
# shellcheck disable=SC2086
run autosaves.log +sv_autosave 0 +map start $waits +save s1 +save s2 $waits +menu_load $waits \
    "+menu_keys DOWNARROW DOWNARROW ENTER" $waits
grep -q "^Loading s1\.\.\.$" "$work/autosaves.log" || fail "the third card did not load the older save" autosaves.log

# A recorded demo is the demos page's first row: Enter plays it.
run record.log +map start +record d1 "+delay 2 stop"
grep -q "^Completed demo$" "$work/record.log" || fail "the recording did not complete" record.log
# shellcheck disable=SC2086
run demos.log +menu_demos $waits "+menu_keys ENTER" $waits
grep -q "^Playing demo from d1\.\(dem\|zsd\)\.$" "$work/demos.log" || fail "the demos page did not play d1" demos.log
# A converted demo's row names its .zsd original: deleting the row takes the converted demo with it.
cp "$folder/d1.dem" "$folder/d1.zsd"
# shellcheck disable=SC2086
run delete.log +menu_demos $waits "+menu_keys DEL" $waits "+menu_keys ENTER" $waits
[ ! -e "$folder/d1.zsd" ] || fail "the demos page did not delete the row's file" delete.log
[ ! -e "$folder/d1.dem" ] || fail "the deleted row's converted demo was left behind" delete.log
# The save key in a customized game without manual saves says so on the menu; Enter closes the notice and
# nothing is saved. Without the modifier the same keys save on the Save Game page's New save card.
# shellcheck disable=SC2086
run nosaves.log +sv_autosave 0 +custom_enable 1 +modifier_nosaves 1 +map start $waits +menu_save $waits \
    "+menu_keys ENTER" $waits
if grep -q "only autosaves" "$work/nosaves.log"; then fail "the save key offered a save page" nosaves.log; fi
[ ! -e "$folder/s0.zsa" ] || fail "a game without manual saves was saved" nosaves.log
# shellcheck disable=SC2086
run saves.log +sv_autosave 0 +custom_enable 1 +modifier_nosaves 0 +map start $waits +menu_save $waits \
    "+menu_keys ENTER" $waits
[ -f "$folder/s0.zsa" ] || fail "the Save Game page's New save card did not save" saves.log
echo ok
