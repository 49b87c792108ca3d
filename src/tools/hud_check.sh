#!/bin/sh
# What is drawn over the view as a person turns it on, on the built program and the generated sample
# levels, headless at 320 x 200 with screenshots read back by an outside decoder: the crosshair; the notify
# lines where the layout puts them; each split-screen player's own HUD in its own view; the face's flinch
# after damage; the aim colour, lock-on brackets and "AUTO AIM" with a monster in sight; and the particle
# report, whose counts follow the effects that play.
# The sample folder gains a second pack for these runs: its gfx.wad adds two status faces to the sample's
# lumps, a dark "face1" and a bright "face_p1".
# Usage: hud_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

fail() {
    echo "hud check: $1"
    exit 1
}

mkdir -p "$work/game/kx1"
cp "$game/kx1/pak0.pak" "$work/game/kx1/pak0.pak"
python3 - "$game/kx1/pak0.pak" "$work/game/kx1/pak1.pak" <<'PY'
import struct, sys
pak = open(sys.argv[1], 'rb').read()
assert pak[:4] == b'PACK'
dirofs, dirlen = struct.unpack('<ii', pak[4:12])
files = {}
for i in range(dirofs, dirofs + dirlen, 64):
    name = pak[i:i + 56].split(b'\0')[0].decode()
    pos, size = struct.unpack('<ii', pak[i + 56:i + 64])
    files[name] = pak[pos:pos + size]
wad = files['gfx.wad']
count, table = struct.unpack('<ii', wad[4:12])
lumps = []
for i in range(table, table + 32 * count, 32):
    pos, disk, size, kind = struct.unpack('<iiib', wad[i:i + 13])
    lumps.append((wad[i + 16:i + 32].split(b'\0')[0], kind, wad[pos:pos + disk]))
for name, colour in ((b'FACE1', 40), (b'FACE_P1', 250)):
    lumps.append((name, 0x42, struct.pack('<ii', 24, 24) + bytes([colour]) * 576))
body, entries = b'', b''
for name, kind, data in lumps:
    entries += struct.pack('<iiibbh', 12 + len(body), len(data), len(data), kind, 0, 0) + name.ljust(16, b'\0')
    body += data
newwad = b'WAD2' + struct.pack('<ii', len(lumps), 12 + len(body)) + body + entries
entry = b'gfx.wad'.ljust(56, b'\0') + struct.pack('<ii', 12, len(newwad))
open(sys.argv[2], 'wb').write(b'PACK' + struct.pack('<ii', 12 + len(newwad), 64) + newwad + entry)
PY
game="$work/game"

# run <name> <commands...>: the level with the commands and a screenshot, the picture in $work/<name>.rgb.
# The runs go three at a time (the particle report's first); each leaves $work/<name>.ok when its
# picture is there.
run() {
    name=$1
    shift
    # shellcheck disable=SC2086
    (shot_run "$name" -headless -width 320 -height 200 -fixedstep 72 -autoquit 3 "$@" $waits +screenshot \
        +wait && touch "$work/$name.ok") &
    running=$((running + 1))
    if [ "$running" -ge 3 ]; then
        wait
        running=0
    fi
}

# The pixels of a colour class as "x,y" lines: red (pure red), tint (red well above green and blue, as
# the sample's dark character cells take a red text colour; the room's own greys are never so red).
pixels_of() {
    python3 - "$1" "$2" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
kind = sys.argv[2]
for i in range(0, len(d) - 2, 3):
    r, g, b = d[i], d[i + 1], d[i + 2]
    if (kind == 'red' and (r, g, b) == (255, 0, 0)) or (kind == 'tint' and r >= 10 and 2 * g < r and 2 * b < r):
        print(f"{(i // 3) % 320},{(i // 3) // 320}")
PY
}

# How many of the listed pixels lie in the box x0 <= x < x1, y0 <= y < y1.
count_in() {
    awk -F, -v x0="$2" -v x1="$3" -v y0="$4" -v y1="$5" \
        '$1 >= x0 && $1 < x1 && $2 >= y0 && $2 < y1 { n++ } END { print n + 0 }' "$1"
}

# The particle report's run: two reports, a burst of embers between them.
# shellcheck disable=SC2086
("$zorva" -basedir "$game" -userdir "$work/part" -headless -width 320 -height 200 -fixedstep 8 -autoquit 3 \
    +map start $waits +r_partinfo +pxf_spawn embers 40 +wait +r_partinfo >"$work/part.log" 2>&1 &&
    touch "$work/part.ok") &
running=1
aim="+crosshair 1 +crosshair_color 6 +crosshair_ontarget 1 +crosshair_targetcolor 5 +crosshair_outline 0"
assist="+assist_autoaim 1 +assist_autoaim_mode 1 +assist_autoaim_indicator 1"
run on +crosshair 1 +crosshair_color 5 +crosshair_outline 0 +map start
run split +crosshair 0 +hud_layout "health@bl,fz,t5" +maxplayers 2 +map start $waits +cl_splitscreen 2 $waits
# The start-up console slides up for a quarter second once the level begins, over the face and the notify
# lines (shown only when it is gone): these two runs wait for it.
run calm +crosshair 0 +crosshair_color 5 +hud_layout "face@tl notify@br,t5" +con_notifytime 30 +map start \
    +wait +echo hudcheck_notify_line $waits $waits $waits
run hurt +crosshair 0 +hud_layout "face@tl" +map start $waits $waits $waits +impulse 9
# shellcheck disable=SC2086
run aim $aim $assist +map target $waits ++lockon +wait +-lockon $waits
wait
for name in part on split calm hurt aim; do
    [ -f "$work/$name.ok" ] || { cat "$work/$name.log"; fail "the $name run failed"; }
done

# The plain cross in red, no outline: at UI scale 1 arms of 4 pixels around the centre (160, 100).
pixels_of "$work/on.rgb" red >"$work/on.txt"
[ "$(wc -l <"$work/on.txt")" -eq 17 ] || fail "the crosshair is not 17 red pixels: $(wc -l <"$work/on.txt")"
grep -qx '160,100' "$work/on.txt" || fail "the crosshair is not at the centre"
grep -qx '156,100' "$work/on.txt" && grep -qx '164,100' "$work/on.txt" && grep -qx '160,96' "$work/on.txt" &&
    grep -qx '160,104' "$work/on.txt" || fail "the crosshair's arms are not 4 pixels"
[ -z "$(pixels_of "$work/calm.rgb" red)" ] || fail "crosshair 0 still draws the crosshair"

# A notify line in the layout's red at the bottom right, where "notify@br" puts it, and none at the top
# left where the console puts it without a layout (the face sits there, dark).
pixels_of "$work/calm.rgb" tint >"$work/notify.txt"
[ "$(count_in "$work/notify.txt" 160 320 150 200)" -gt 20 ] ||
    fail "no notify line at the bottom right: $(wc -l <"$work/notify.txt") tinted pixels"
[ "$(count_in "$work/notify.txt" 0 160 0 50)" -eq 0 ] || fail "the notify line is still at the top left"

# Two local players, one above the other: each sees its own red health at the bottom left of its own
# view (rows 68..92 of the upper one, 168..192 of the lower one).
pixels_of "$work/split.rgb" tint >"$work/split.txt"
[ "$(count_in "$work/split.txt" 0 120 60 100)" -gt 50 ] || fail "player 1's health is not in the upper view"
[ "$(count_in "$work/split.txt" 0 120 160 200)" -gt 50 ] || fail "player 2's health is not in the lower view"

# Damage: the game's impulse 9 hurts the player, and the face flinches for a fifth of a second, bright
# where it was dark.
face_mean() {
    region_mean "$work/$1.rgb" 320 8 32 8 32
}
[ "$(face_mean calm)" -lt 80 ] || fail "the calm face is not the dark face1: $(face_mean calm)"
[ "$(face_mean hurt)" -gt 150 ] || fail "the face did not flinch after damage: $(face_mean hurt)"

# A monster in sight with toggled auto-aim engaged (a press of +lockon): the crosshair takes the target
# colour (red), the lock-on brackets add eight red bars around it, and "AUTO AIM" shows under it in gold.
pixels_of "$work/aim.rgb" red >"$work/aim.txt"
[ "$(count_in "$work/aim.txt" 155 166 95 106)" -eq 17 ] || fail "the crosshair on the target is not red"
[ "$(count_in "$work/aim.txt" 140 181 80 121)" -gt 17 ] || fail "no lock-on brackets around the crosshair"
python3 - "$work/aim.rgb" <<'PY' || fail "no AUTO AIM label under the crosshair"
import sys
d = open(sys.argv[1], 'rb').read()
# The small label's gold, blended at its edges: red and green strong, blue well below them (the room's
# greys keep blue at three quarters of red).
gold = 0
for y in range(104, 130):
    for x in range(120, 200):
        r, g, b = d[3 * (y * 320 + x):3 * (y * 320 + x) + 3]
        gold += r > 120 and 2 * g > r and 2 * b < r
sys.exit(0 if gold > 10 else 1)
PY

# The particle report: the start room's embers rain off their panel, and a spawned burst adds particles
# that the next report counts.
grep -q '^types: [1-9][0-9]* ([1-9][0-9]* loaded)' "$work/part.log" || { cat "$work/part.log"; fail "no types line"; }
grep -q '^rain submodels: \[0\]' "$work/part.log" || { cat "$work/part.log"; fail "no rain submodels"; }
first=$(grep '^particles: ' "$work/part.log" | sed -n 1p | sed 's/^particles: \([0-9]*\),.*/\1/')
second=$(grep '^particles: ' "$work/part.log" | sed -n 2p | sed 's/^particles: \([0-9]*\),.*/\1/')
[ -n "$first" ] && [ -n "$second" ] && [ "$second" -gt "$first" ] ||
    { cat "$work/part.log"; fail "the particle count did not follow the burst: '$first' then '$second'"; }
grep -q '^  [a-z_]*\.embers: [1-9]' "$work/part.log" || { cat "$work/part.log"; fail "the embers are not active"; }
echo "hud check passed"
