#!/bin/sh
# Settings a player changes with the menu's keys: a step of an option row, and a binding made on the
# Controls page, which lands in the configuration file the program writes at its quit.
# Usage: menu_settings_check.sh <zorva> <game folder> [with_xvfb.sh]
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

# Options from the main menu, Gameplay, then Field of View stepped to the right: the setting changes by
# one step.
"$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 -fixedstep 8 -autoquit 5 \
    +fov 90 +togglemenu +menu_keys downarrow downarrow enter enter downarrow downarrow rightarrow +fov +quit \
    >"$work/option_row.log" 2>&1 || { cat "$work/option_row.log"; exit 1; }
grep -q '"fov" is "95"' "$work/option_row.log" || { echo "the option row did not step fov"; cat "$work/option_row.log"; exit 1; }

# K bound to Attack on the Controls page (Options, Controls, Enter on the first row, then K): the binding
# is in `bindlist` (asked for after the menu's bind line has run) and, in a windowed run (a headless one
# writes no configuration), in the configuration file the program writes at its quit. A configuration
# already there keeps the first start's preset question away.
mkdir -p "$work/binds/zorva-source-port/kx1"
printf 'seta fov "90"\n' >"$work/binds/zorva-source-port/kx1/config.cfg"
set -- -basedir "$game" -userdir "$work/binds" -width 320 -height 200 -fixedstep 8 -autoquit 5 -nosound \
    +togglemenu +menu_keys downarrow downarrow enter downarrow downarrow enter enter k \
    "+delay 0.5 bindlist" "+delay 1 quit"
if [ -n "$xvfb" ]; then
    "$xvfb" -a -s "-screen 0 1024x768x24" env SDL_VIDEO_DRIVER=x11 "$zorva" "$@" >"$work/binds.log" 2>&1 ||
        { cat "$work/binds.log"; exit 1; }
else
    "$zorva" -headless "$@" >"$work/binds.log" 2>&1 || { cat "$work/binds.log"; exit 1; }
fi
grep -q '^ *k "+attack"$' "$work/binds.log" || { echo "the Controls page did not bind k"; cat "$work/binds.log"; exit 1; }
if [ -n "$xvfb" ]; then
    grep -q '^bind "k" "+attack"' "$work/binds/zorva-source-port/kx1/config.cfg" ||
        { echo "the binding made on the Controls page is not in config.cfg"; cat "$work/binds.log"; exit 1; }
fi
echo ok
