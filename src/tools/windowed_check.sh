#!/bin/sh
# Windowed under a virtual X server for a few frames, with a screenshot of the presented first frame: the
# start-up console whole, every row painted (stale swapchain or read-back memory would leave rows of the
# clear colour) and its input line at the foot of the window. The sound system starts on the audio output
# (SDL's dummy driver here), and -nosound leaves it out.
# Without an X server wrapper there is nothing to run.
# Usage: windowed_check.sh <zorva> <game folder> <with_xvfb.sh>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

[ -n "$xvfb" ] || { echo "windowed check: skipped, no X server"; exit 0; }
"$xvfb" -a -s "-screen 0 1024x768x24" env SDL_VIDEO_DRIVER=x11 \
    "$zorva" -basedir "$game" -userdir "$work/window" -width 640 -height 360 -fixedstep 20 -autoquit 0.5 \
    +screenshot >"$work/window.log" 2>&1 || { cat "$work/window.log"; exit 1; }
grep -q "renderer: Vulkan, windowed" "$work/window.log" || { cat "$work/window.log"; exit 1; }
grep -q "^sound: 48000 Hz stereo" "$work/window.log" || { cat "$work/window.log"; exit 1; }
"$xvfb" -a -s "-screen 0 1024x768x24" env SDL_VIDEO_DRIVER=x11 \
    "$zorva" -basedir "$game" -userdir "$work/user" -width 320 -height 200 -fixedstep 20 -autoquit 0.2 \
    -nosound >"$work/nosound.log" 2>&1 || { cat "$work/nosound.log"; exit 1; }
if grep -q "^sound:" "$work/nosound.log"; then cat "$work/nosound.log"; exit 1; fi
shot=$(find "$work/window" -name 'krask0000.png' | head -n 1)
[ -n "$shot" ] || { echo "no windowed screenshot written"; cat "$work/window.log"; exit 1; }
grep -q "Wrote $shot" "$work/window.log" || { echo "no Wrote line"; cat "$work/window.log"; exit 1; }
pixels "$shot" >"$work/window.rgb"
[ "$(wc -c <"$work/window.rgb")" -eq $((640 * 360 * 3)) ] || { echo "the windowed screenshot is not 640x360"; exit 1; }
start_console_shown "$work/window.rgb" 640 360 || exit 1
echo ok
