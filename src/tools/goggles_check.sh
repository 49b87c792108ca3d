#!/bin/sh
# Night vision reaches the renderer, headless on the sample level.
# Usage: goggles_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

# The same start with the goggles on gives another picture above the centre print (the goggles belong to
# a customized game, so the run enables one).
for run in plaineyes goggles; do
    eyes="+goggles off"
    [ "$run" = goggles ] && eyes="+goggles nv"
    # shellcheck disable=SC2086
    shot_run "$run" -headless -width 320 -height 200 -fixedstep 8 -autoquit 3 +con_notifytime 0 \
        +custom_enable 1 +addon_goggles 1 +map start "$eyes" $waits +screenshot
done
[ "$(crop "$work/plaineyes.rgb" 320 0 320 0 60)" != "$(crop "$work/goggles.rgb" 320 0 320 0 60)" ] ||
    { echo "goggles nv changes nothing on screen"; cat "$work/goggles.log"; exit 1; }
echo ok
