#!/bin/sh
# Hit-stop as a player meets it: the built program on the sample level with a monster ahead, headless,
# in a customized single-player game with every other setting at its default (the level's automatic demo
# recording, as it does unless the player turns it off). A railgun shot at the monster and then a walk
# backwards: with hit-stop on, the hit holds the world still for a moment, so the player has walked less
# far when the screenshot is taken than in the same run with hit-stop off. A demo the player records
# keeps hit-stop off: the demo would show the frozen moment as play.
# Usage: hit_stop_check.sh <zorva> <game folder>
# The shared set-up: the arguments, $work, $waits and the outside PNG reader `pixels`; then the add-on runs.
. "$(dirname "$0")/program_check_common.sh"
check="hit-stop check"
. "$(dirname "$0")/addon_check_common.sh"
# The notify lines stay off the picture: the record command prints one.
addons="$addons +con_notifytime 0"
map=target
walk="'toy 4' - - +attack - -attack +back - - - - - - -back"
# Every run has the same frames: the frame that starts the recording is an empty one in the others.
shots "free 1 'addon_hitstop 0' - $walk" \
    "held 1 'addon_hitstop 1' - $walk" \
    "recorded 1 'addon_hitstop 1' 'record held' $walk"

grep -q "Recording to" "$work/recorded.log" || { log="$work/recorded.log"; fail "the demo was not recorded"; }
changed free held 0 0 320 200 || fail "the hit did not hold the game still"
if changed free recorded 0 0 320 200; then
    fail "a hit held the game still while the player recorded a demo"
fi
echo "hit-stop check passed"
