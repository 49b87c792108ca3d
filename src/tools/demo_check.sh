#!/bin/sh
# A player records a demo of the sample game's box room, plays it back and times it, through the built
# program; demo names that are paths never leave the game's folder, and a mod's script may not replace or
# delete the player's demos. A game's start-up script plays its demo loop when the player asked for
# nothing else, and a game started over it stops it.
# Usage: demo_check.sh <zorva> <game folder>
set -eu
zorva=$1
game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demos="$work/user/zorva-source-port/kx1"

run() {
    log=$1
    shift
    "$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 -fixedstep 8 \
        -autoquit 3 "$@" >"$work/$log" 2>&1 || { cat "$work/$log"; exit 1; }
}
fail() {
    echo "$1"
    cat "$work/$2"
    ls -la "$demos" 2>/dev/null || true
    exit 1
}

run record.log +map start +record d1 "+delay 2 stop"
grep -q "^Recording to .*/d1\.dem\.$" "$work/record.log" || fail "the recording did not start" record.log
grep -q "^Completed demo$" "$work/record.log" || fail "the recording did not complete" record.log
[ "$(head -c 3 "$demos/d1.dem" | od -An -tx1 | tr -d ' \n')" = "2d310a" ] || fail "d1.dem does not start with its CD-track line" record.log
[ "$(wc -c <"$demos/d1.dem")" -gt 200 ] || fail "d1.dem holds no game" record.log
# The closing block: length 1, three angles, svc_disconnect.
tail -c 17 "$demos/d1.dem" | od -An -tx1 | tr -d ' \n' | grep -q '^01000000.*02$' ||
    fail "d1.dem has no closing block" record.log

# Played back, the level is on the screen: the lower rows of the picture are not black.
run play.log +playdemo d1 +screenshot
grep -q "^Playing demo from d1\.dem\.$" "$work/play.log" || fail "d1 did not play" play.log
grep -q "^loaded start in " "$work/play.log" || fail "the demo did not load its level" play.log
! grep -q "^Unknown command" "$work/play.log" || fail "the demo's own lines ran as commands" play.log
shot="$demos/krask0000.png"
[ -f "$shot" ] || fail "no screenshot of the playback" play.log
python3 - "$shot" <<'PY' || fail "the playback's picture shows no level" play.log
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos, idat = 8, b''
while pos < len(data):
    n, = struct.unpack('>I', data[pos:pos + 4])
    kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        w, h = struct.unpack('>II', body[:8])
    if kind == b'IDAT':
        idat += body
    pos += 12 + n
raw = zlib.decompress(idat)
stride = 3 * w + 1
# Any non-zero byte in the filtered rows of the lower half means the picture is not all black there.
lower = raw[(h // 2) * stride:]
sys.exit(0 if any(b for i, b in enumerate(lower) if i % stride) else 1)
PY

run timedemo.log +timedemo d1
grep -Eq "^ *[1-9][0-9]* frames +[0-9.]+ seconds +[0-9.]+ fps$" "$work/timedemo.log" ||
    fail "timedemo printed no frame count" timedemo.log

# Names that are paths: refused, and nothing is written outside the game's folder.
run names.log +record "$work/outside" +record ../escape +playdemo ../../etc/passwd
[ "$(grep -c "^Relative pathnames are not allowed\.$" "$work/names.log")" -eq 2 ] ||
    fail "a path as a demo name was taken" names.log
grep -q "^ERROR: couldn't open \.\./\.\./etc/passwd\.$" "$work/names.log" ||
    fail "playdemo read a file outside the game's folder" names.log
[ -z "$(find "$work" -name 'outside*' -o -name 'escape*')" ] || fail "a demo left the game's folder" names.log

# A mod's start-up script is game content: it may not replace, delete or keep the player's demos.
mkdir -p "$work/base/mymod"
ln -s "$(cd "$game" && pwd)/kx1" "$work/base/kx1"
mine="$work/user/zorva-source-port/mymod"
mkdir -p "$mine"
cp "$demos/d1.dem" "$mine/d1.dem"
cp "$mine/d1.dem" "$work/d1.before"
printf 'record d1\n_demo_delete d1\ndemo_keep d1\ndemo_convert d1\n' >"$work/base/mymod/zorva.rc"
"$zorva" -basedir "$work/base" -userdir "$work/user" -game mymod -headless -width 64 -height 48 \
    -fixedstep 8 -autoquit 1 >"$work/mod.log" 2>&1 || { cat "$work/mod.log"; exit 1; }
cmp -s "$mine/d1.dem" "$work/d1.before" || fail "the mod's script changed the player's demo" mod.log
[ "$(grep -c "is not allowed from game content" "$work/mod.log")" -eq 3 ] ||
    fail "the write gate did not refuse the mod's demo commands" mod.log

# A game whose start-up script lists its demos: started plainly, the loop plays the first; started on a
# map, it plays none.
mkdir -p "$work/base/loopmod" "$work/user/zorva-source-port/loopmod"
printf 'startdemos d1 d1\n' >"$work/base/loopmod/zorva.rc"
cp "$demos/d1.dem" "$work/user/zorva-source-port/loopmod/d1.dem"
loop() {
    log=$1
    shift
    "$zorva" -basedir "$work/base" -userdir "$work/user" -game loopmod -headless -width 64 -height 48 \
        -fixedstep 8 -autoquit 1 "$@" >"$work/$log" 2>&1 || { cat "$work/$log"; exit 1; }
}
loop loop.log
grep -q "^2 demo(s) in loop$" "$work/loop.log" || fail "the start-up script's loop was not set" loop.log
grep -q "^Playing demo from d1\.dem\.$" "$work/loop.log" || fail "the start-up loop played nothing" loop.log
loop loopmap.log +map start
! grep -q "^Playing demo" "$work/loopmap.log" || fail "the loop played over the map asked for" loopmap.log
# A game started over the loop ends it: the demo stops and the game runs on alone, with no demo left to
# play over it (d1 lasts two seconds: the loop would have started it again).
"$zorva" -basedir "$work/base" -userdir "$work/user" -game loopmod -headless -width 64 -height 48 \
    -fixedstep 8 -autoquit 4 "+delay 0.5 map start" "+delay 3.5 demo_speed 2" >"$work/loopgame.log" 2>&1 ||
    fail "the run that starts a game over the loop failed" loopgame.log
[ "$(grep -c "^Playing demo from d1\.dem\.$" "$work/loopgame.log")" -eq 1 ] ||
    fail "the loop did not play once before the game, and only then" loopgame.log
[ "$(grep -c "^loaded start in " "$work/loopgame.log")" -eq 2 ] || fail "the game's level did not load" loopgame.log
grep -q "^Not playing a demo\.$" "$work/loopgame.log" || fail "a demo still plays over the game" loopgame.log
! grep -q "bad message" "$work/loopgame.log" || fail "the demo went on over the game" loopgame.log
echo ok
