#!/bin/sh
# A player on the sample level opens the main menu with `togglemenu`, headless: the menu's pictures show
# over the level, and the level behind them is dimmed (below the pictures, about half as bright as without
# the menu). The notify lines are off in both runs, which have the Vulkan validation layer on: drawing the
# main page gives no validation message. The run without the menu also shows the sample game's
# client-side HUD.
# Usage: menu_draw_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

row=$((320 * 3))
for run in plain menu; do
    toggle=""
    [ "$run" = menu ] && toggle=+togglemenu
    # shellcheck disable=SC2086
    menu_shot_run "$run" $toggle
done
head -c $((100 * row)) "$work/plain.rgb" >"$work/plain.top"
head -c $((100 * row)) "$work/menu.rgb" >"$work/menu.top"
if cmp -s "$work/plain.top" "$work/menu.top"; then
    echo "the main menu does not show in the upper half of the screen"
    cat "$work/menu.log"
    exit 1
fi
tail -c $((20 * row)) "$work/plain.rgb" >"$work/plain.bottom"
tail -c $((20 * row)) "$work/menu.rgb" >"$work/menu.bottom"
lit=$(mean "$work/plain.bottom")
dim=$(mean "$work/menu.bottom")
[ "$lit" -gt 10 ] || { echo "no level on the screen"; exit 1; }
[ $((dim * 100)) -ge $((lit * 40)) ] && [ $((dim * 100)) -le $((lit * 60)) ] ||
    { echo "the menu does not dim the level to half: $dim against $lit"; cat "$work/menu.log"; exit 1; }

# The sample game's client-side program draws its HUD: a thin cyan bar along the top left.
bar=$(crop "$work/plain.rgb" 320 12 36 0 4 |
    awk '{ for (i = 1; i + 2 <= NF; i += 3) if ($i < 40 && $(i + 1) > 150 && $(i + 2) > 150) n++ } END { print n + 0 }')
[ "$bar" -ge 80 ] || { echo "the client-side program's HUD does not show ($bar cyan pixels)"; cat "$work/plain.log"; exit 1; }
echo ok
