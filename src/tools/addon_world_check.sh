#!/bin/sh
# The add-ons that reach into the level, as a person plays them in a customized game: the built program on
# the sample levels, headless, the add-ons switched on and every weapon given. The gel sprayer's gel flies
# and coats the floor until the level starts again, the cable plugged into a power socket runs from the hand
# to the socket, and a thrown boomerang flies ahead of the player. Each case is a screenshot compared with
# the same run without that act: every run has the same frames, so only the act differs.
# Usage: addon_world_check.sh <zorva> <game folder>
# The shared set-up: the arguments, $work, $waits and the outside PNG reader `pixels`; then the add-on runs.
. "$(dirname "$0")/program_check_common.sh"
check="addon world check"
. "$(dirname "$0")/addon_check_common.sh"
shots "gel 1 'toy 5' - - - - - - -" \
    "gel_held 1 'toy 5' - - - - +attack - -" \
    "gel_coat 1 'toy 5' +attack - - -attack - - - -" \
    "boomerang 1 'toy 1' - - - - - -" \
    "boomerang_thrown 1 'toy 1' - +attack - -attack - -" \
    "gel_relevel 1 'toy 5' - - - - - - - 'custom_enable 0' 'map start' - - - - - - - - - - - -" \
    "gel_coat_relevel 1 'toy 5' +attack - - -attack - - - 'custom_enable 0' 'map start' - - - - - - - - - - - -"
map=socket
shots "cable 1 'toy 7' - - - - - - -" \
    "cable_plugged 1 'toy 7' - +attack2 - -attack2 - - -"

# The gel sprayer: blue gel flies while the trigger is held, and its coat stays on the floor ahead after
# the trigger is released, until the level starts again. The band between the horizon and the sprayer's
# model holds both.
changed gel gel_held 100 100 220 132 || fail "the flying gel is not drawn"
changed gel gel_coat 100 100 220 132 || fail "the gel coat is not drawn on the floor"
# The coat goes with its level: when the level starts again as a plain game (no add-on to clear the gel),
# the floor ahead shows as it does where no gel was sprayed.
changed gel_relevel gel_coat_relevel 100 100 220 132 && fail "the old level's gel coat is drawn on the new one"

# The cable: alternate attack at the socket ahead plugs it in. Held, the socket's face glows and the coil
# is in the hands; plugged in, the cable leaves the socket in the middle of the view and hangs from it
# down to the floor, and on towards the hand: the strip below the socket's face, between the hands.
changed cable cable_plugged 150 118 170 195 || fail "the plugged cable is not drawn from the socket"

# The boomerang: thrown, it flies ahead of the player (a quarter of a second, two frames, after the
# release it is some 170 units out; at one second it would be back in the hand), above where it was held.
# A flat arc some 26 units long, it covers a few dozen pixels there.
changed boomerang boomerang_thrown 110 50 250 135 10 || fail "the thrown boomerang is not drawn in flight"
echo "addon world check passed"
