#!/bin/sh
# The renderer's debugging command `r_visibility` on the level with a teleporter whose window looks onto
# the room's far corner, headless: isolating the window that faces the player draws that window and
# nothing else, so the floor below it (the bottom 20 rows, under the window's foot at the player's eye
# height) turns to the clear colour; "reset" brings the floor back as it was.
# The HUD shows only its message areas, which draw nothing in play.
# Usage: visibility_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

vrow=$((160 * 3))
# shellcheck disable=SC2086
"$zorva" -basedir "$game" -userdir "$work/vis" -headless -width 160 -height 100 -fixedstep 8 -autoquit 5 \
    +con_notifytime 0 +hud_layout center@mc +r_teleportwindows 1 +map tele $waits +screenshot before $waits \
    +r_visibility isolate 1 $waits +screenshot isolated $waits +r_visibility reset $waits +screenshot after \
    >"$work/vis.log" 2>&1 || { cat "$work/vis.log"; exit 1; }
vfail() {
    echo "$1"
    cat "$work/vis.log"
    exit 1
}
vis="$work/vis/zorva-source-port/kx1"
grep -q '^Isolated portal 1: source obstacles hidden; destination retained\. center \[120\.0, 0\.0, 56\.0\]' \
    "$work/vis.log" || vfail "r_visibility isolate 1 did not isolate the window facing the player"
# The player stands on the level's start spot (24 units over the floor), its eye 22 units above that.
grep -q '^Client eye \[0\.0, 0\.0, 46\.[0-9]*\], angles \[0\.0, 0\.0, 0\.0\]$' "$work/vis.log" ||
    vfail "the player's eye is not 22 units above the start spot"
grep -q '^All debug-hidden elements restored\.$' "$work/vis.log" || vfail "r_visibility reset did not answer"
for name in before isolated after; do
    is_png "$vis/$name.png" || vfail "no $name screenshot"
    pixels "$vis/$name.png" >"$work/vis_$name.rgb"
    tail -c $((20 * vrow)) "$work/vis_$name.rgb" >"$work/vis_$name.floor"
done
head -c $((20 * vrow)) /dev/zero >"$work/vis_black.floor"
[ -n "$(tr -d '\000' <"$work/vis_before.floor")" ] || vfail "no floor before the isolation"
cmp -s "$work/vis_isolated.floor" "$work/vis_black.floor" || vfail "the isolated window's frame still drew the floor"
[ -n "$(tr -d '\000' <"$work/vis_isolated.rgb")" ] || vfail "the isolated window itself was not drawn"
cmp -s "$work/vis_before.floor" "$work/vis_after.floor" || vfail "r_visibility reset did not bring the floor back"
# The window shows the room's far corner lit as the room is, at the teleporter's 0.59-0.65 of its
# brightness: the corner's walls, which only the window sees, get their lightmaps like any seen surface.
window=$(region_mean "$work/vis_before.rgb" 160 64 96 15 55)
wall=$(region_mean "$work/vis_before.rgb" 160 5 50 5 45)
[ $((window * 100)) -ge $((wall * 45)) ] ||
    vfail "the teleporter window is too dark: mean $window against the wall's $wall"
echo ok
