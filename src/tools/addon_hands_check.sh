#!/bin/sh
# The add-on weapons in a player's hands, as a person plays them in a customized game: the built program
# on the sample level, headless, the add-ons switched on and every weapon given. The slot keys' command
# takes the railgun (its view model shows), the trigger fires its beam, the sticky launcher's bomb sticks
# to the wall, and a second split-screen player holds an add-on of its own beside player 1's. Each case is
# a screenshot compared with the same run without that act. The thrown and sprayed add-ons and the cable
# are addon_world_check.sh's, the spray's sound addon_sound_check.sh's.
# Usage: addon_hands_check.sh <zorva> <game folder>
# The shared set-up: the arguments, $work, $waits and the outside PNG reader `pixels`; then the add-on runs.
. "$(dirname "$0")/program_check_common.sh"
check="addon hands check"
. "$(dirname "$0")/addon_check_common.sh"

shots "plain 1 - - - - - - - -" \
    "railgun 1 'weapon_slot 8' - 'weapon_slot 8' - - - - -" \
    "rail_fired 1 'weapon_slot 8' - 'weapon_slot 8' - +attack - - -attack" \
    "sticky 1 'toy 2' - - - - - - -" \
    "sticky_thrown 1 'toy 2' - +attack - -attack - - -" \
    "two 2 'toy 2' - - - - - - -" \
    "two_rail 2 'toy 2' 'splittoy 2 4' - - - - - -"

# The railgun: two presses of the slot key take it (the thunderbolt shares its slot), its model shows in
# the lower half of the view; the trigger draws its beam across the room.
changed plain railgun 0 100 320 200 || fail "the railgun's view model is not drawn"
changed railgun rail_fired 0 0 320 200 || fail "the railgun's beam is not drawn"

# The toy command puts the sticky launcher in hand; a bomb thrown at the wall stays there, in the middle
# of the view (just under the horizon, the wall at the eye's height), far above the launcher's model.
changed plain sticky 0 100 320 200 || fail "the sticky launcher's view model is not drawn"
changed sticky sticky_thrown 150 98 170 118 10 || fail "the sticky bomb is not drawn on the wall"

# Two players, each with an add-on of its own: player 1 the sticky launcher in both runs, player 2 the
# railgun in the second; only player 2's half of the screen changes.
changed two two_rail 0 100 320 200 || fail "player 2's railgun is not drawn in its view"
changed two two_rail 0 0 320 100 && fail "player 2's railgun shows in player 1's view"
echo "addon hands check passed"
