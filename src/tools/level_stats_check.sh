#!/bin/sh
# The player's statistics as a level's end leaves them: the built program on the sample level, whose
# impulse 22 ends the level as a game's exit does. A headless run (an automated one, which writes no
# configuration either) leaves no statistics file and no personal-best ghost; the same run in a window
# under a virtual X server records the finish in the game folder's vem_stats.json.
# Usage: level_stats_check.sh <zorva> <game folder> [with_xvfb.sh]
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

finish="+map start $waits +impulse 22 $waits +quit"
# shellcheck disable=SC2086
"$zorva" -basedir "$game" -userdir "$work/headless" -headless -width 320 -height 200 -fixedstep 20 \
    -autoquit 10 $finish >"$work/headless.log" 2>&1 || { cat "$work/headless.log"; exit 1; }
if [ -n "$(find "$work/headless" -name 'vem_stats.json')" ] || [ -d "$work/headless/kx1/ghosts" ]; then
    echo "level stats check: a headless run wrote the player's statistics"
    find "$work/headless" -type f
    exit 1
fi

[ -n "$xvfb" ] || { echo "level stats check: skipped the windowed run, no X server"; exit 0; }
# shellcheck disable=SC2086
"$xvfb" -a -s "-screen 0 1024x768x24" env SDL_VIDEO_DRIVER=x11 \
    "$zorva" -basedir "$game" -userdir "$work/window" -width 320 -height 200 -fixedstep 20 -autoquit 10 \
    $finish >"$work/window.log" 2>&1 || { cat "$work/window.log"; exit 1; }
stats=$(find "$work/window" -name 'vem_stats.json' | head -n 1)
[ -n "$stats" ] || { echo "level stats check: the windowed run's finish was not recorded"; cat "$work/window.log"; exit 1; }
grep -q '"start"' "$stats" || { echo "level stats check: the level is not in $stats"; cat "$stats"; exit 1; }
echo "level stats check passed"
