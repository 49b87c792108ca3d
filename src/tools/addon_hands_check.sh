#!/bin/sh
# The add-on weapons in a player's hands, as a person plays them in a customized game: the built program
# on the sample level, headless, the add-ons switched on and every weapon given. The slot keys' command
# takes the railgun (its view model shows), the trigger fires its beam, the sticky launcher's bomb sticks
# to the wall, and a second split-screen player holds an add-on of its own beside player 1's. Each case is
# a screenshot compared with the same run without that act: every run has the same frames, so only the act
# differs. The sample game's player enters at the origin with no view offset (its game code sets only the
# health), its eye on the floor, so what it throws would start inside the floor: the cases that throw
# stand it on the floor first ($stand).
# Usage: addon_hands_check.sh <zorva> <game folder>
# The shared set-up: the arguments, $work, $waits and the outside PNG reader `pixels`.
. "$(dirname "$0")/program_check_common.sh"
stand="setpos 0 0 24"
addons="+custom_enable 1 +addon_railgun 1 +addon_sticky 1 +addon_boomerang 1 +addon_gel 1 +addon_cable 1"

fail() {
    echo "addon hands check: $1"
    cat "$work/run.log"
    exit 1
}

# shot <name> <players> <acts...>: the level with the add-ons on, the weapons and their ammunition given,
# then the acts, one a frame (each "-" is a frame without one), then a screenshot: its RGB bytes are left
# in $work/<name>.rgb and the run's log in $work/<name>.log.
shot() {
    name=$1
    players=$2
    shift 2
    acts=""
    for a in "$@"; do
        if [ "$a" = "-" ]; then acts="$acts +wait"; else acts="$acts +$a +wait"; fi
    done
    rm -rf "$work/user"
    # shellcheck disable=SC2086
    "$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 -fixedstep 8 \
        -autoquit 10 +maxplayers "$players" +deathmatch 0 +viewsize 120 +crosshair 0 $addons +map start $waits \
        +cl_splitscreen "$players" $waits $waits +give 8 +give c 50 +give r 20 +wait $acts \
        +screenshot +wait +wait +quit >"$work/run.log" 2>&1 || fail "the program failed ($name)"
    cp "$work/run.log" "$work/$name.log"
    grep -q "is not available yet" "$work/run.log" && fail "a stand-in answered ($name)"
    png=$(find "$work/user" -name 'krask0000.png' | head -n 1)
    [ -n "$png" ] || fail "no screenshot written ($name)"
    pixels "$png" >"$work/$name.rgb"
}

# differ <a> <b> <x0> <y0> <x1> <y1>: how many pixels of the rectangle differ between two shots.
differ() {
    python3 - "$work/$1.rgb" "$work/$2.rgb" "$3" "$4" "$5" "$6" <<'PY'
import sys
a, b = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
x0, y0, x1, y1 = (int(v) for v in sys.argv[3:7])
n = 0
for y in range(y0, y1):
    for x in range(x0, x1):
        i = (y * 320 + x) * 3
        if a[i:i + 3] != b[i:i + 3]:
            n += 1
print(n)
PY
}

# More than a few pixels of the rectangle changed (more than the seventh argument, 20 when not given).
changed() {
    n=$(differ "$1" "$2" "$3" "$4" "$5" "$6")
    [ "$n" -gt "${7:-20}" ]
}

# The railgun: two presses of the slot key take it (the thunderbolt shares its slot), its model shows in
# the lower half of the view; the trigger draws its beam across the room.
shot plain 1 - - - - - - - -
shot railgun 1 "weapon_slot 8" - "weapon_slot 8" - - - - -
shot rail_fired 1 "weapon_slot 8" - "weapon_slot 8" - +attack - - -attack
changed plain railgun 0 100 320 200 || fail "the railgun's view model is not drawn"
changed railgun rail_fired 0 0 320 200 || fail "the railgun's beam is not drawn"

# The toy command puts the sticky launcher in hand; a bomb thrown at the wall stays there, in the middle
# of the view, far above the launcher's model.
shot sticky 1 "$stand" "toy 2" - - - - - - -
shot sticky_thrown 1 "$stand" "toy 2" - +attack - -attack - - -
changed plain sticky 0 100 320 200 || fail "the sticky launcher's view model is not drawn"
changed sticky sticky_thrown 150 88 170 106 10 || fail "the sticky bomb is not drawn on the wall"

# The gel sprayer: blue gel flies while the trigger is held, and its coat stays on the floor ahead after
# the trigger is released. The band between the horizon and the sprayer's model holds both.
shot gel 1 "$stand" "toy 5" - - - - - - -
shot gel_held 1 "$stand" "toy 5" - - - - +attack - -
shot gel_coat 1 "$stand" "toy 5" +attack - - -attack - - - -
changed gel gel_held 100 100 220 132 || fail "the flying gel is not drawn"
changed gel gel_coat 100 100 220 132 || fail "the gel coat is not drawn on the floor"

# Two players, each with an add-on of its own: player 1 the sticky launcher in both runs, player 2 the
# railgun in the second; only player 2's half of the screen changes.
shot two 2 "toy 2" - - - - - - -
shot two_rail 2 "toy 2" "splittoy 2 4" - - - - - -
changed two two_rail 0 100 320 200 || fail "player 2's railgun is not drawn in its view"
changed two two_rail 0 0 320 100 && fail "player 2's railgun shows in player 1's view"
echo "addon hands check passed"
