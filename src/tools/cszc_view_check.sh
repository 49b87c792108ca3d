#!/bin/sh
# A mod whose client-side program has a view call draws its own HUD there, as a program without one does
# in its HUD call: headless on the sample level, the mod's 4 x 4 dark red square shows at the top left of
# the screenshot, where the base game shows the level.
# Usage: cszc_view_check.sh <zorva> <zorva_userdata_check> <game folder>
tool=$2
program=$1
folder=$3
set -- "$program" "$folder"
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

mkdir -p "$work/base"
cp -R "$game/kx1" "$work/base/kx1"
"$tool" viewhud "$work/base/viewhud/pak0.pak"
game=$work/base

# The share of the top left 4 x 4 pixels that are dark red.
red_share() {
    crop "$1" 320 0 4 0 4 | awk '{ for (i = 1; i + 2 <= NF; i += 3) { n++; if ($i > 60 && $(i + 1) < 40 && $(i + 2) < 40) r++ } }
        END { print int(100 * r / n) }'
}
for run in base mod; do
    mod=""
    [ "$run" = mod ] && mod="-game viewhud"
    # shellcheck disable=SC2086
    shot_run "$run" $mod -headless -width 320 -height 200 -fixedstep 8 -autoquit 3 +con_notifytime 0 \
        +crosshair 0 +map start $waits +screenshot
done
base=$(red_share "$work/base.rgb")
mod=$(red_share "$work/mod.rgb")
[ "$base" -lt 50 ] || { echo "the level itself is dark red at the top left ($base%)"; exit 1; }
[ "$mod" -ge 75 ] || { echo "the view call's square does not show ($mod% dark red)"; cat "$work/mod.log"; exit 1; }
echo ok
