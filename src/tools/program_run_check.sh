#!/bin/sh
# Runs the built program the way a person does and checks what it leaves behind.
# Usage: program_run_check.sh <zorva> <game folder> [xvfb-run]
set -eu
zorva=$1
game=$2
xvfb=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Headless, eight frames, a screenshot through the program's own command.
"$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 -fixedstep 8 -autoquit 1 \
    +screenshot >"$work/headless.log" 2>&1 || { cat "$work/headless.log"; exit 1; }
shot=$(find "$work/user" -name 'krask0000.png' | head -n 1)
[ -n "$shot" ] || { echo "no screenshot written"; cat "$work/headless.log"; exit 1; }
grep -q "Wrote $shot" "$work/headless.log" || { echo "no Wrote line"; cat "$work/headless.log"; exit 1; }
if command -v ffmpeg >/dev/null 2>&1; then
    size=$(ffmpeg -v error -i "$shot" -f rawvideo -pix_fmt rgb24 - | wc -c)
    [ "$size" -eq $((320 * 200 * 3)) ] || { echo "ffmpeg decoded $size bytes"; exit 1; }
else
    python3 -c "import sys, zlib; d = open(sys.argv[1], 'rb').read(); assert d[:8] == b'\x89PNG\r\n\x1a\n'" "$shot"
fi

# Windowed under a virtual X server for a few frames.
if [ -n "$xvfb" ]; then
    "$xvfb" -a -s "-screen 0 1024x768x24" env SDL_VIDEO_DRIVER=x11 \
        "$zorva" -basedir "$game" -userdir "$work/user" -width 640 -height 360 -fixedstep 20 -autoquit 0.5 \
        +screenshot >"$work/window.log" 2>&1 || { cat "$work/window.log"; exit 1; }
    grep -q "renderer: Vulkan, windowed" "$work/window.log" || { cat "$work/window.log"; exit 1; }
fi
echo ok
