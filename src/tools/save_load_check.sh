#!/bin/sh
# A player's save and load through the built program, headless on the sample game's box room: the client
# loads the level it is shown (the map-load line, no renderer complaint), the game saves, loads back and
# saves again with the same entities; and a save refused for a name that is a path writes nothing.
# Usage: save_load_check.sh <zorva> <game folder>
set -eu
zorva=$1
game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
saves="$work/user/zorva-source-port/kx1"
waits="+wait +wait +wait +wait +wait +wait"

run() {
    log=$1
    shift
    # shellcheck disable=SC2086
    "$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 -fixedstep 8 \
        -autoquit 3 "$@" >"$work/$log" 2>&1 || { cat "$work/$log"; exit 1; }
}
fail() {
    echo "$1"
    cat "$work/$2"
    ls -la "$saves" 2>/dev/null || true
    exit 1
}

# shellcheck disable=SC2086
run first.log +map start $waits +save s1 +save ../escape
grep -q "^loaded start in [0-9]*\.[0-9][0-9]s$" "$work/first.log" || fail "no map-load line" first.log
if grep -q "render error\|load_world:\|couldn't load model" "$work/first.log"; then
    fail "the level did not load cleanly" first.log
fi
grep -q "^Game saved\.$" "$work/first.log" || fail "the first save was not written" first.log
[ -f "$saves/s1.sav" ] || fail "no s1.sav" first.log
grep -q "^save <savename> : save a game$" "$work/first.log" || fail "a path as a save name was taken" first.log
[ -z "$(find "$work" -name 'escape*')" ] || fail "a save left the save folder" first.log

# Loaded entities are linked in the world, so a loaded game's saves agree with each other in every line
# but the level time (line 21); the first save already has the same entities in the same order.
# shellcheck disable=SC2086
run second.log +load s1 $waits +save s2
grep -q "^Loading s1\.\.\.$" "$work/second.log" || fail "s1 did not load" second.log
# shellcheck disable=SC2086
run third.log +load s2 $waits +save s3
[ -f "$saves/s3.sav" ] || fail "no s3.sav" third.log
sed '21d' "$saves/s2.sav" >"$work/s2.txt"
sed '21d' "$saves/s3.sav" >"$work/s3.txt"
cmp -s "$work/s2.txt" "$work/s3.txt" || { diff "$work/s2.txt" "$work/s3.txt"; fail "save, load, save changed the game" third.log; }
grep '^"classname"' "$saves/s1.sav" >"$work/c1.txt"
grep '^"classname"' "$saves/s3.sav" >"$work/c3.txt"
cmp -s "$work/c1.txt" "$work/c3.txt" || fail "the loaded game has other entities" third.log
[ -s "$work/c1.txt" ] || fail "the save holds no entities" first.log
echo ok
