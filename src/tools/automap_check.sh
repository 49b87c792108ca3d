#!/bin/sh
# The automap through the built program on the sample level, as a player meets it: `automap` shows the
# map's lines from above with the player's arrow over a dark screen, the world holds while it is open (the
# player pressing forward does not move until it closes), and in a real window the zoom and pan keys move
# the picture and Escape closes it. Screenshots are read back by an outside decoder.
# Usage: automap_check.sh <zorva> <sample game folder> <with_xvfb.sh, or empty> <zorva_userdata_check>
set -eu
helper=${4:-}
. "$(dirname "$0")/program_check_common.sh"

fail() {
    echo "automap check: $1"
    [ -n "${2:-}" ] && cat "$2"
    exit 1
}

# What a 640 x 360 screenshot shows of the automap, as "cyan gold dark x y": the wire lines of the floor,
# the gold pixels of the player's arrow, the share of dark pixels in per cent, and the arrow's centre.
# (The level's own embers are gold too, but high on the wall: above the box counted.)
automap_pixels() {
    python3 - "$1" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = 640
cyan = gold = dark = 0
gx = gy = 0
for i in range(0, len(d) - 2, 3):
    r, g, b = d[i], d[i + 1], d[i + 2]
    if g > 90 and b > 90 and r < g - 30 and r < b - 30:
        cyan += 1
    x, y = (i // 3) % w, (i // 3) // w
    # The arrow's gold inside the map's panel, clear of the legend, the title and the compass.
    if r > 200 and 150 < g < 240 and b < 130 and 100 < x < 590 and 150 < y < 330:
        gold += 1
        gx += x
        gy += y
    if r < 24 and g < 24 and b < 32:
        dark += 1
n = max(gold, 1)
print(cyan, gold, dark * 100 // (len(d) // 3), gx // n, gy // n)
PY
}

# The three runs go side by side (most of each is the program starting and waiting); their pictures are
# read once all have ended.
trap 'for f in "$work"/*.pid; do [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null; done
      wait; rm -rf "$work"' EXIT

# In a window: the map opens, the keys zoom in three times and pan right, and after a pause (shift keys,
# which the map ignores) Escape closes it; a screenshot in the pause and one after Escape. The key times
# are counted from the map's opening: 1.8 s for the window, then 0.3 s a key.
keys_run() {
    . "$(dirname "$0")/windowed_keys.sh"
    # shellcheck disable=SC2086
    windowed "$work/keys.log" "equal equal equal d d d d $(printf 'Shift_L %.0s' 1 2 3 4 5 6 7 8) Escape" "zqready" \
        -basedir "$game" -userdir "$work/keys" -width 640 -height 360 -autoquit 20 +con_notifytime 0 +map start \
        $waits +automap $waits +echo zqready +delay 5.4 screenshot +delay 8.5 screenshot +delay 9 quit
}
if [ -n "$xvfb" ]; then
    (keys_run) >"$work/keys.out" 2>&1 &
    echo $! >"$work/keys.pid"
fi

# The world holds while the map is open: the player keeps flying forward, and the arrow stays where the
# map opened (its view does not follow the player) until it closes; the same flight without the map moves.
w20=$(for i in $(seq 20); do printf '+wait '; done)
# shellcheck disable=SC2086
"$zorva" -basedir "$game" -userdir "$work/hold" -headless -width 640 -height 360 -fixedstep 8 -autoquit 30 \
    +con_notifytime 0 +map start $waits +noclip ++forward +viewpos $w20 +viewpos $w20 +automap $w20 \
    +screenshot $w20 $w20 +screenshot $w20 +quit >"$work/hold.log" 2>&1 &
echo $! >"$work/hold.pid"

# Headless: the level, then the open map, in one run.
# shellcheck disable=SC2086
shot_run level -headless -width 640 -height 360 -fixedstep 8 -autoquit 30 +con_notifytime 0 \
    +map start $waits +screenshot $waits +automap $waits +screenshot $waits +quit
pixels "$(find "$work/level" -name 'krask0001.png' | head -n 1)" >"$work/open.rgb" ||
    fail "no screenshot of the open map" "$work/level.log"
mv "$work/level.rgb" "$work/closed.rgb"
cp "$work/level.log" "$work/open.log"
if grep -q "automap is not available yet" "$work/open.log"; then fail "the automap is a stand-in" "$work/open.log"; fi
set -- $(automap_pixels "$work/closed.rgb")
[ "$2" -lt 20 ] || fail "the level alone shows the arrow's gold ($2 pixels)"
set -- $(automap_pixels "$work/open.rgb")
[ "$1" -gt 400 ] || fail "the open map shows few wire lines: $1 cyan pixels"
[ "$2" -gt 40 ] || fail "the open map shows no player arrow: $2 gold pixels"
[ "$3" -gt 50 ] || fail "the open map does not darken the screen: $3% dark"
# The view is centred on the player: the arrow in the middle of the map's panel (320, 178).
[ "$4" -gt 300 ] && [ "$4" -lt 340 ] && [ "$5" -gt 158 ] && [ "$5" -lt 198 ] ||
    fail "the arrow is not in the middle: ($4, $5)"
open_gold=$2

wait "$(cat "$work/hold.pid")" || fail "the hold run failed" "$work/hold.log"
rm -f "$work/hold.pid"
xs=$(sed -n 's/^Viewpos: (\(-\{0,1\}[0-9]*\) .*/\1/p' "$work/hold.log" | tr '\n' ' ')
# shellcheck disable=SC2086
set -- $xs
[ $# -eq 2 ] && [ "$2" -gt "$1" ] || fail "the player does not fly forward before the map opens: $xs" "$work/hold.log"
for n in 0 1; do
    png=$(find "$work/hold" -name "krask000$n.png" | head -n 1)
    [ -n "$png" ] || fail "no screenshot $n of the hold run" "$work/hold.log"
    pixels "$png" >"$work/hold$n.rgb"
done
first=$(automap_pixels "$work/hold0.rgb")
second=$(automap_pixels "$work/hold1.rgb")
set -- $first
[ "$2" -gt 40 ] || fail "the held map shows no arrow: $first"
[ "$first" = "$second" ] || fail "the player moved while the map was open: $first, then $second"

# The HUD's automap element, large in the middle of the screen: its wire lines in a single-player game,
# and nothing of the level in a deathmatch (the map is an aid of single player and co-op), not even with
# the whole map revealed.
for dm in 0 1; do
    # shellcheck disable=SC2086
    shot_run "element$dm" -headless -width 640 -height 360 -fixedstep 8 -autoquit 30 +con_notifytime 0 \
        +hud_layout "automap@mc,s2" +cl_automap_reveal 1 +deathmatch "$dm" +map start $waits $waits \
        +screenshot $waits +quit
done
# (The level shows a little cyan of its own in a corner: the element's lines are counted over it.)
set -- $(automap_pixels "$work/closed.rgb")
level_cyan=$1
set -- $(automap_pixels "$work/element0.rgb")
[ "$1" -gt $((level_cyan + 300)) ] ||
    fail "the HUD's automap element shows few wire lines: $1 cyan pixels, $level_cyan without it" "$work/element0.log"
set -- $(automap_pixels "$work/element1.rgb")
[ "$1" -lt $((level_cyan + 20)) ] ||
    fail "the HUD's automap element shows the level in a deathmatch: $1 cyan pixels, $level_cyan without it" \
        "$work/element1.log"

if [ -z "$xvfb" ]; then
    echo "automap check passed (no Xvfb or XTEST: the keys were not pressed)"
    exit 0
fi
wait "$(cat "$work/keys.pid")" || { cat "$work/keys.out"; exit 1; }
rm -f "$work/keys.pid"
for n in 0 1; do
    png=$(find "$work/keys" -name "krask000$n.png" | head -n 1)
    [ -n "$png" ] || fail "no screenshot $n of the keys run" "$work/keys.log"
    pixels "$png" >"$work/keys$n.rgb"
done
set -- $(automap_pixels "$work/keys0.rgb")
[ "$3" -gt 50 ] || fail "the map closed under the zoom and pan keys: $3% dark"
# Zoomed in, the arrow is drawn larger; panned right, the player is left of the middle.
[ "$2" -gt $((open_gold * 5 / 4)) ] || fail "the zoom keys did not enlarge the arrow: $2 gold pixels, $open_gold before"
[ "$4" -lt 300 ] || fail "the pan keys did not move the view: the arrow at ($4, $5)"
set -- $(automap_pixels "$work/keys1.rgb")
[ "$2" -lt 20 ] && [ "$3" -lt 50 ] || fail "Escape did not close the map: $2 gold pixels, $3% dark"
echo "automap check passed"
