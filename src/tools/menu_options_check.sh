#!/bin/sh
# The options root, reached from the main menu on the sample level by the keys Down, Down, Enter, headless
# with the Vulkan validation layer on: it draws with no validation message and looks unlike the main
# menu, and typing "fov" on it shows the search's results in place of the nine sections.
# Usage: menu_options_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

for run in menu options search; do
    keys=""
    [ "$run" = options ] && keys="+menu_keys downarrow downarrow enter"
    [ "$run" = search ] && keys="+menu_keys downarrow downarrow enter f o v"
    # shellcheck disable=SC2086
    menu_shot_run "$run" +togglemenu $keys
done
if cmp -s "$work/menu.rgb" "$work/options.rgb"; then
    echo "the options root looks like the main menu"
    cat "$work/options.log"
    exit 1
fi
if cmp -s "$work/options.rgb" "$work/search.rgb"; then
    echo "typing on the options root did not show search results"
    cat "$work/search.log"
    exit 1
fi
echo ok
