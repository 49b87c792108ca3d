#!/bin/sh
# The add-on weapons in a player's hands, as a person plays them in a customized game: the built program
# on the sample level, headless, the add-ons switched on and every weapon given. The slot keys' command
# takes the railgun (its view model shows), the trigger fires its beam, the sticky launcher's bomb sticks
# to the wall, and a second split-screen player holds an add-on of its own beside player 1's. Then, on the
# same folder with the visible-weapon pack over it (its players hold a rocket launcher and have a body):
# with an add-on in hand the game's own view weapon is not drawn over it, for player 1 and for a split
# player, and a third-person camera shows the player's own body. Each case is a screenshot compared with
# the same run without that act. The thrown and sprayed add-ons and the cable are addon_world_check.sh's,
# the spray's sound addon_sound_check.sh's.
# Usage: addon_hands_check.sh <zorva> <game folder> "" <zorva_vwep_game>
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

# The players of the visible-weapon pack hold the rocket launcher, whose view weapon impulse 100 puts away,
# and have a body, whose model impulse 101 takes away.
pack=${4:?"usage: addon_hands_check.sh <zorva> <game folder> \"\" <zorva_vwep_game>"}
cp -R "$game" "$work/armed"
"$pack" "$work/armed" || fail "the visible-weapon pack was not written"
game="$work/armed"
shots "held 1 - - - - - - - -" \
    "held_away 1 'impulse 100' - - - - - - -" \
    "toy 1 'toy 2' - - - - - - -" \
    "toy_away 1 'toy 2' 'impulse 100' - - - - - -" \
    "split 2 - - - - - - - -" \
    "split_away 2 'splitbtn 2 impulse 100' - - - - - - -" \
    "split_toy 2 'splittoy 2 2' - - - - - - -" \
    "split_toy_away 2 'splittoy 2 2' 'splitbtn 2 impulse 100' - - - - - -" \
    "behind 1 'cl_camera 1' - - - - - - -" \
    "behind_gone 1 'cl_camera 1' 'impulse 101' - - - - - -"

# The launcher's view weapon shows in the lower half of the view until it is put away; with the sticky
# launcher in hand it is not drawn at all, so putting it away changes nothing, while the launcher shows.
changed held held_away 0 100 320 200 || fail "the game's view weapon is not drawn"
changed held toy 0 100 320 200 || fail "the sticky launcher's view model is not drawn in its place"
changed toy toy_away 0 0 320 200 && fail "the game's view weapon is drawn over the add-on in hand"
# The same for player 2, in the lower half of the screen.
changed split split_away 0 100 320 200 || fail "player 2's view weapon is not drawn"
changed split_toy split_toy_away 0 100 320 200 &&
    fail "the game's view weapon is drawn over player 2's add-on in hand"

# Behind the player the camera shows its body; without the body's model the picture changes.
changed behind behind_gone 0 0 320 200 || fail "the third-person camera does not show the player's body"
echo "addon hands check passed"
