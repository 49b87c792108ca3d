#!/bin/sh
# What is drawn over the view as a person turns it on: the built program on the sample level, headless,
# with a screenshot read back by an outside decoder (ffmpeg, else the reader of program_check_common.sh).
# Usage: hud_check.sh <zorva> <game folder>
set -eu
zorva=$1
game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
waits="+wait +wait +wait +wait +wait +wait"

fail() {
    echo "hud check: $1"
    cat "$work/run.log"
    exit 1
}

# shot <name> <commands...>: runs the level with the commands, takes a screenshot, leaves its RGB bytes in
# $work/<name>.rgb.
shot() {
    name=$1
    shift
    rm -rf "$work/user"
    # shellcheck disable=SC2086
    "$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 -fixedstep 8 \
        -autoquit 3 "$@" +map start $waits +screenshot +wait >"$work/run.log" 2>&1 || fail "the program failed"
    png=$(find "$work/user" -name 'krask0000.png' | head -n 1)
    [ -n "$png" ] || fail "no screenshot written"
    if command -v ffmpeg >/dev/null 2>&1; then
        ffmpeg -v error -i "$png" -f rawvideo -pix_fmt rgb24 - >"$work/$name.rgb"
    else
        sed -n '/^pixels() {/,/^}/p' "$(dirname "$0")/program_check_common.sh" >"$work/pixels.sh"
        # shellcheck disable=SC1091
        . "$work/pixels.sh"
        pixels "$png" >"$work/$name.rgb"
    fi
}

# The pure red pixels of a 320 x 200 image as "x,y" lines.
red_pixels() {
    python3 - "$1" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
for i in range(0, len(d) - 2, 3):
    if d[i:i + 3] == b'\xff\x00\x00':
        print(f"{(i // 3) % 320},{(i // 3) // 320}")
PY
}

# The plain cross in red, no outline: at UI scale 1 arms of 4 pixels around the centre (160, 100).
shot on +crosshair 1 +crosshair_color 5 +crosshair_outline 0
red_pixels "$work/on.rgb" >"$work/on.txt"
[ "$(wc -l <"$work/on.txt")" -eq 17 ] || fail "the crosshair is not 17 red pixels: $(wc -l <"$work/on.txt")"
grep -qx '160,100' "$work/on.txt" || fail "the crosshair is not at the centre"
grep -qx '156,100' "$work/on.txt" && grep -qx '164,100' "$work/on.txt" && grep -qx '160,96' "$work/on.txt" &&
    grep -qx '160,104' "$work/on.txt" || fail "the crosshair's arms are not 4 pixels"

shot off +crosshair 0 +crosshair_color 5 +crosshair_outline 0
[ -z "$(red_pixels "$work/off.rgb")" ] || fail "crosshair 0 still draws the crosshair"
echo "hud check passed"
