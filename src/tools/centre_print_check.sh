#!/bin/sh
# A server's long centre print in a window, as a player meets it: the sample level's impulse 23 centre-prints
# a line longer than the screen is wide. With the large font (scr_usekfont 1) it wraps to the font's width
# and stays on the screen in two lines; without it, it is one line that runs off both edges. The lines are
# found as what the print changes against the same run without it, beside the level's animated embers.
# Usage: centre_print_check.sh <zorva> <game folder> [with_xvfb.sh]
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

fail() {
    echo "centre print check: $1"
    [ -n "${2:-}" ] && cat "$2"
    exit 1
}

[ -n "$xvfb" ] || { echo "centre print check: skipped, no X server"; exit 0; }

# Usage: window_shot <name> <scr_usekfont> <impulse>
window_shot() {
    # shellcheck disable=SC2086
    "$xvfb" -a -s "-screen 0 1024x768x24" env SDL_VIDEO_DRIVER=x11 \
        "$zorva" -basedir "$game" -userdir "$work/$1" -width 640 -height 360 -fixedstep 8 -autoquit 20 \
        +con_notifytime 0 +scr_usekfont "$2" +map start $waits +impulse "$3" $waits +screenshot $waits +quit \
        >"$work/$1.log" 2>&1 || fail "the $1 run failed" "$work/$1.log"
    shot=$(find "$work/$1" -name 'krask0000.png' | head -n 1)
    [ -n "$shot" ] || fail "no screenshot of the $1 run" "$work/$1.log"
    pixels "$shot" >"$work/$1.rgb"
}
window_shot plain 1 0
window_shot wide 0 23
window_shot wrapped 1 23

# "rows left right": how many rows of the band under the level's embers differ from the plain run, and the
# leftmost and rightmost differing columns (the embers' columns, 230 to 390, are left out).
changed() {
    python3 - "$work/plain.rgb" "$1" <<'PY'
import sys
a, b = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
w, h = 640, 360
rows, left, right = set(), w, -1
for y in range(100, 240):
    for x in list(range(0, 230)) + list(range(390, w)):
        i = (y * w + x) * 3
        if sum(abs(a[i + k] - b[i + k]) for k in range(3)) > 60:
            rows.add(y)
            left, right = min(left, x), max(right, x)
print(len(rows), left, right)
PY
}
set -- $(changed "$work/wide.rgb")
[ "$1" -gt 3 ] || fail "the centre print did not show: $*" "$work/wide.log"
[ "$3" -gt 620 ] || fail "without the large font the long line does not reach the edge: $*"
wide_rows=$1
set -- $(changed "$work/wrapped.rgb")
[ "$3" -lt 600 ] && [ "$2" -gt 20 ] ||
    fail "with scr_usekfont 1 the long centre print runs off the screen (columns $2 to $3)" "$work/wrapped.log"
[ "$1" -gt $((wide_rows * 3 / 2)) ] || fail "the wrapped centre print is not two lines: $1 rows, one line $wide_rows"
echo "centre print check passed"
