#!/bin/sh
# The menus' small print as a player sees it, through the built program headless on the sample game's box
# room at the smallest window and at 1920 x 1080: the notes under "Customize This Game", the Save Game
# page's Back button and the Controls page's key badges, each in a screenshot read back by an outside
# decoder (the reader of program_check_common.sh: ffmpeg, else its own).
# Usage: menu_layout_check.sh <zorva> <game folder>
# The shared set-up: the arguments, $work, $waits and the outside PNG reader `pixels`.
. "$(dirname "$0")/program_check_common.sh"

fail() {
    echo "menu layout check: $1"
    cat "$work/$2.log"
    exit 1
}

# shots <width> <height>: a customized game with a few keys bound; its Customize This Game page, the
# Save Game page and the Controls page, one screenshot each, as <width>-0.rgb, -1.rgb and -2.rgb.
shots() {
    # shellcheck disable=SC2086
    "$zorva" -basedir "$game" -userdir "$work/user$1" -headless -width "$1" -height "$2" -fixedstep 8 \
        -autoquit 8 "+bind w +forward" "+bind SPACE +jump" "+bind ABUTTON +jump" +custom_enable 1 \
        +map start $waits +menu_main $waits "+menu_keys UPARROW ENTER" $waits +screenshot $waits \
        +menu_save $waits +screenshot $waits \
        +menu_options $waits "+menu_keys DOWNARROW DOWNARROW ENTER" $waits +screenshot $waits \
        >"$work/$1.log" 2>&1 || fail "the program failed at $1 x $2" "$1"
    for n in 0 1 2; do
        png=$(find "$work/user$1" -name "krask000$n.png" | head -n 1)
        [ -n "$png" ] || fail "no screenshot $n at $1 x $2" "$1"
        pixels "$png" >"$work/$1-$n.rgb"
    done
}

# measure <width> <height>: what the three pictures show, in the menu's 640 x 360 units as the window's
# scale and origin place them; one failure per line.
measure() {
    python3 - "$work" "$1" "$2" <<'PY'
import sys
work, W, H = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
s = max(1, min(8, min(W // 640, H // 360)))
ox, oy = (W // s - 640) // 2, (H // s - 360) // 2

def image(n):
    return open(f"{work}/{W}-{n}.rgb", "rb").read()

def brightest(d, x0, y0, x1, y1):
    # The brightest channel of the pixels of a box given in menu units.
    best = 0
    for y in range(int((y0 + oy) * s), int((y1 + oy) * s)):
        for x in range(int((x0 + ox) * s), int((x1 + ox) * s)):
            i = (y * W + x) * 3
            best = max(best, d[i], d[i + 1], d[i + 2])
    return best

def lit_rows(d, x0, y0, x1, y1, level):
    # The pixel rows of a box that hold a pixel brighter than level in every channel.
    n = 0
    for y in range(int((y0 + oy) * s), int((y1 + oy) * s)):
        row = range(int((x0 + ox) * s), int((x1 + ox) * s))
        n += any(min(d[(y * W + x) * 3:(y * W + x) * 3 + 3]) > level for x in row)
    return n

# Customize This Game has two rows: its notes start at y 126 on a panel from y 123. Between the panel's
# top and the first line the game must not show through.
d = image(0)
if brightest(d, 240, 124, 400, 125.5) > 48:
    print(f"{W}x{H}: the game shows behind the notes of Customize This Game")
if lit_rows(d, 240, 126, 400, 135, 150) < 3:
    print(f"{W}x{H}: no notes under Customize This Game")
# The Save Game page's Back button at (80, 342), 60 x 16: above its label nothing of what lies under it
# (the status bar's digits in a game with its pictures) shows through.
d = image(1)
if brightest(d, 84, 343, 136, 345.5) > 20:
    print(f"{W}x{H}: what lies under the Save Game page's Back button shows through it")
if lit_rows(d, 84, 346, 136, 356, 100) < 3:
    print(f"{W}x{H}: the Back button has no label")
# Controls: "Move Forward" is row 4 (y 122), its keyboard badge "W" from x 320, 10 high from y 121, its
# drawn box 9 high; the label in the middle of the box must stand at least 5 pixels tall.
d = image(2)
rows = lit_rows(d, 322.5, 122.5 + 0.5 / s, 328.5, 130.5 - 0.5 / s, 60)
if rows < 5:
    print(f"{W}x{H}: the key badge's label is {rows} pixels tall")
PY
}

# Both windows at once: the check stays short.
shots 640 360 &
small=$!
shots 1920 1080
wait "$small"
out=$(measure 640 360; measure 1920 1080)
[ -z "$out" ] || {
    echo "$out"
    exit 1
}
echo "menu layout check passed"
