#!/bin/sh
# The debugging boxes in their neutral colour and the centre speed read-out on the sample level with a
# monster ahead of the player, headless: against a run without them the speed text changes the few rows
# just below the middle of the screen, and the boxes (the monster's among them) change the picture
# elsewhere.
# Usage: debug_aids_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

# An argument that begins with "-" is an option even after a command, so the negative value travels
# inside its command's own argument.
for run in noaids aids; do
    boxes="+r_showbboxes 0"
    speed="+scr_showspeed 0"
    [ "$run" = aids ] && boxes="+r_showbboxes -1" && speed="+scr_showspeed 1"
    # shellcheck disable=SC2086
    shot_run "$run" -headless -width 320 -height 200 -fixedstep 8 -autoquit 3 +con_notifytime 0 \
        +hud_layout center@mc +map target "$boxes" "$speed" $waits +screenshot
done
[ "$(crop "$work/noaids.rgb" 320 140 180 104 112)" != "$(crop "$work/aids.rgb" 320 140 180 104 112)" ] ||
    { echo "no speed text below the middle of the screen"; cat "$work/aids.log"; exit 1; }
[ "$(crop "$work/noaids.rgb" 320 0 320 0 100)$(crop "$work/noaids.rgb" 320 0 320 120 200)" != \
    "$(crop "$work/aids.rgb" 320 0 320 0 100)$(crop "$work/aids.rgb" 320 0 320 120 200)" ] ||
    { echo "r_showbboxes -1 shows no boxes"; cat "$work/aids.log"; exit 1; }
echo ok
