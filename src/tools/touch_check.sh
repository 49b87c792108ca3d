#!/bin/sh
# The on-screen touch controls as a person sets them up: drawn always (touch_enable 2), fully opaque, at
# the default size and at the largest (touch_size 3 gives the size of 2), headless at 320 x 200 on the
# sample level. Each picture is compared with one of the same frame without the controls: every button
# must be drawn whole, so the controls leave the window's outer rows and columns as they were, and the
# small NEXT button, the highest of the right-hand cluster, is drawn beside the right edge.
# Usage: touch_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

fail() {
    echo "touch check: $1"
    [ -n "${2:-}" ] && cat "$2"
    exit 1
}

run() {
    name=$1
    shift
    # shellcheck disable=SC2086
    shot_run "$name" -headless -width 320 -height 200 -fixedstep 72 -autoquit 3 +con_notifytime 0 \
        +crosshair 0 "$@" +map start $waits +screenshot +wait
}
run plain +touch_enable 0
run small +touch_enable 2 +touch_opacity 1 +touch_size 1
run large +touch_enable 2 +touch_opacity 1 +touch_size 3

# The changed pixels of a picture against the plain one, as a report: their count, how many lie on the
# outer frame of the window, and how many in the box x0 <= x < x1, y0 <= y < y1.
changed() {
    python3 - "$work/plain.rgb" "$1" "$2" "$3" "$4" "$5" <<'PY'
import sys
a, b = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
x0, x1, y0, y1 = (int(v) for v in sys.argv[3:7])
w, h = 320, 200
assert len(a) == len(b) == 3 * w * h
total = edge = box = 0
for i in range(w * h):
    if max(abs(a[3 * i + c] - b[3 * i + c]) for c in range(3)) <= 8:
        continue
    x, y = i % w, i // w
    total += 1
    edge += x in (0, w - 1) or y in (0, h - 1)
    box += x0 <= x < x1 and y0 <= y < y1
print(total, edge, box)
PY
}

# At the default size the five buttons sit in the corners, well inside the window.
set -- $(changed "$work/small.rgb" 296 320 40 90)
[ "$1" -gt 500 ] || fail "the touch controls were not drawn at touch_size 1 ($1 pixels)" "$work/small.log"
[ "$2" -eq 0 ] || fail "a touch button runs off the window at touch_size 1 ($2 edge pixels)" "$work/small.log"
[ "$3" -gt 20 ] || fail "no NEXT button near the right edge at touch_size 1" "$work/small.log"

# At the largest size the buttons are bigger, but each one is still whole inside the window, NEXT too.
set -- $(changed "$work/large.rgb" 300 318 20 40)
[ "$1" -gt 1000 ] || fail "the touch controls were not drawn at touch_size 3 ($1 pixels)" "$work/large.log"
[ "$2" -eq 0 ] || fail "a touch button runs off the window at touch_size 3 ($2 edge pixels)" "$work/large.log"
[ "$3" -gt 20 ] || fail "no NEXT button near the top right at touch_size 3" "$work/large.log"
echo ok
