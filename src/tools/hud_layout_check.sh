#!/bin/sh
# The HUD on the sample level, headless: a layout of the health at the bottom left and the frame rate at
# the top right against one of only the message areas (which draw nothing in play) changes both corners
# and leaves the middle of the screen alone.
# Usage: hud_layout_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

for run in nohud hud; do
    layout="center@mc"
    [ "$run" = hud ] && layout="health@bl fps@tr"
    # shellcheck disable=SC2086
    shot_run "$run" -headless -width 320 -height 200 -fixedstep 8 -autoquit 3 +con_notifytime 0 +map start \
        $waits +hud_layout "$layout" $waits +screenshot
done
[ "$(crop "$work/nohud.rgb" 320 8 108 168 192)" != "$(crop "$work/hud.rgb" 320 8 108 168 192)" ] ||
    { echo "the health element does not show at the bottom left"; cat "$work/hud.log"; exit 1; }
[ "$(crop "$work/nohud.rgb" 320 242 312 8 20)" != "$(crop "$work/hud.rgb" 320 242 312 8 20)" ] ||
    { echo "the frame rate element does not show at the top right"; cat "$work/hud.log"; exit 1; }
[ "$(crop "$work/nohud.rgb" 320 120 200 80 120)" = "$(crop "$work/hud.rgb" 320 120 200 80 120)" ] ||
    { echo "the HUD changed the middle of the screen"; exit 1; }
echo ok
