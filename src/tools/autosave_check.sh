#!/bin/sh
# Autosaves as a player meets them: the built program on the sample folder, headless, enters the box room
# and leaves a "Level entry" autosave with its thumbnail in the user's game folder; a level started by
# loading that save writes no new one, and with `sv_autosave 0` there is none. A co-op game with room for
# four, played by one person at this machine, autosaves too and saves the standard kind.
# Usage: autosave_check.sh <zorva> <game folder>
set -eu
zorva=$1
game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "autosave check: $1"
    cat "$work/run.log"
    exit 1
}
# Eight frames a second: a headless run is not paced, and at host_maxfps its three seconds would be some
# 750 frames, where the level-entry save needs the first few.
run() {
    "$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 -fixedstep 8 \
        -autoquit 3 "$@" >"$work/run.log" 2>&1 || fail "the program failed"
}
folder="$work/user/zorva-source-port/kx1"

run +map start
[ -f "$folder/autosave0.sav" ] || fail "no autosave0.sav"
[ -f "$folder/autosave0.thumb" ] || fail "no autosave0.thumb"
[ "$(sed -n 2p "$folder/autosave0.sav")" = "AUTOSAVE_Level_entry" ] || fail "the autosave is not tagged"
grep -q "^Autosaved\." "$work/run.log" || fail "no \"Autosaved.\" line"
[ ! -e "$folder/autosave1.sav" ] || fail "a second autosave on one level entry"

# Loading the autosave enters the level again without an entry autosave of its own.
run +load autosave0
[ ! -e "$folder/autosave1.sav" ] || fail "loading a save wrote an entry autosave"

rm -f "$folder"/autosave*
run +sv_autosave 0 +map start
[ ! -e "$folder/autosave0.sav" ] || fail "sv_autosave 0 still wrote an autosave"

# Co-op with room for four and one player here: the level's autosave and a manual save, both standard.
rm -f "$folder"/autosave* "$folder"/t1.*
run +maxplayers 4 +deathmatch 0 +coop 1 +map start +wait +wait +wait +wait +wait +wait +save t1
[ -f "$folder/autosave0.sav" ] || fail "a co-op host with one player got no autosave"
grep -q "^Game saved\.$" "$work/run.log" || fail "the co-op save was not written"
[ -f "$folder/t1.sav" ] || fail "the co-op save is not a .sav"
[ ! -e "$folder/t1.zsa" ] || fail "the co-op save was written as a .zsa"
echo ok
