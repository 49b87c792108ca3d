#!/bin/sh
# The folder browser of the user-data row as a player meets it, headless on the sample level at 1024 x 768,
# where the menus' 640 x 360 screen leaves a margin of the window on each side: opened by its command, then
# a folder entered with the keys and chosen with the pad's X while the current user data holds files, which
# asks whether to copy them. The question dims the whole window, the margins beside the screen too.
# Usage: menu_folder_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

for run in browser question; do
    mkdir -p "$work/$run/other"
    keys=""
    [ "$run" = question ] && keys="+menu_keys downarrow enter XBUTTON"
    # shellcheck disable=SC2086
    ZRENDER_VALIDATION=1 shot_run "$run" -headless -width 1024 -height 768 -fixedstep 8 -autoquit 4 \
        +con_notifytime 0 +map start $waits +menu_dirbrowser +wait $keys $waits +screenshot
    if grep -qi "validation" "$work/$run.log"; then
        echo "the $run run drew with validation messages"
        cat "$work/$run.log"
        exit 1
    fi
done
# The question is up: its highlighted "Copy Data" button (140..252 x 214..232 of the screen, at 192, 204).
button=$(region_mean "$work/question.rgb" 1024 340 440 420 434)
under=$(region_mean "$work/browser.rgb" 1024 340 440 420 434)
if [ "$button" -le "$under" ]; then
    echo "choosing a folder over existing user data did not ask whether to copy it"
    cat "$work/question.log"
    exit 1
fi
# The level's wall left of the menus' screen (x 0..191 at scale 1): lit under the browser alone, darker
# under the question.
lit=$(region_mean "$work/browser.rgb" 1024 0 180 20 200)
dim=$(region_mean "$work/question.rgb" 1024 0 180 20 200)
if [ "$lit" -lt 8 ]; then
    echo "nothing of the level shows beside the folder browser (mean $lit)"
    cat "$work/browser.log"
    exit 1
fi
if [ $((dim * 10)) -gt $((lit * 7)) ]; then
    echo "the copy question leaves the window beside the menus' screen undimmed (mean $dim against $lit)"
    cat "$work/question.log"
    exit 1
fi
echo ok
