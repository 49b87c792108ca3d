#!/bin/sh
# A player records a demo of the sample game's box room and plays it back: the demo bar shows along the
# bottom of the window with the played part of its track and the demo's name in its title, and in a real
# window its `p` key pauses and its End key jumps to the end of the demo, so the whole track shows as
# played.
# Usage: demo_bar_check.sh <zorva> <zorva_userdata_check> <sample game folder> [with_xvfb.sh]
set -eu
zorva=$1
helper=$2
game=$3
xvfb=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demos="$work/user/zorva-source-port/kx1"

fail() {
    echo "demo bar check: $1"
    [ -n "${2:-}" ] && cat "$2"
    exit 1
}

"$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 -fixedstep 8 -autoquit 5 \
    +map start +record d1 "+delay 4 stop" >"$work/record.log" 2>&1 || fail "the recording run failed" "$work/record.log"
grep -q "^Completed demo$" "$work/record.log" || fail "the recording did not complete" "$work/record.log"

# A reader of the screenshots' PNG rows, written here from the file format (chunks, one zlib stream, the five
# row filters), for the two Python readers below.
png_rows='import struct, sys, zlib
def png_rows(path):
    data = open(path, "rb").read()
    pos, idat = 8, b""
    while pos < len(data):
        n, = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h = struct.unpack(">II", body[:8])
        if kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride, prev, rows = 3 * w + 1, bytearray(3 * w), []
    for y in range(h):
        f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for i in range(len(line)):
            a = line[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return rows
'

# The colour of one pixel of a screenshot, as "r g b".
pixel() {
    python3 -c "$png_rows
rows = png_rows(sys.argv[1])
px, py = int(sys.argv[2]), int(sys.argv[3])
print(*rows[py][3 * px:3 * px + 3])" "$1" "$2" "$3"
}
# Played track: orange, red well above blue.
played() { set -- $1; [ "$1" -gt 120 ] && [ "$1" -gt $(($3 + 60)) ]; }

# 1280 x 720 is 640 x 360 bar units at scale 2: the track runs from x 32 to 1248 at y 650..657.
"$zorva" -basedir "$game" -userdir "$work/user" -headless -width 1280 -height 720 -fixedstep 8 -autoquit 3 \
    +playdemo d1 "+delay 1 screenshot" >"$work/play.log" 2>&1 || fail "the playback run failed" "$work/play.log"
shot="$demos/krask0000.png"
[ -f "$shot" ] || fail "no screenshot of the playback" "$work/play.log"
start=$(pixel "$shot" 34 653)
end=$(pixel "$shot" 1244 653)
played "$start" || fail "the bar's track shows nothing played at its start ($start)" "$work/play.log"
if played "$end"; then fail "the track shows the whole demo played after 1 s ($end)" "$work/play.log"; fi

# The bar's title names the demo being watched: the same recording under a longer name shows a wider
# title. The title is grey text centred in the bar's top line, at rows 622..641 of the window.
title_width() {
    python3 -c "$png_rows
xs = []
for y, line in enumerate(png_rows(sys.argv[1])):
    if 622 <= y <= 641:
        for x in range(150, 1090):
            r, g, b = line[3 * x:3 * x + 3]
            if r > 110 and g > 100 and b > 90 and abs(r - b) < 45:
                xs.append(x)
print(max(xs) - min(xs) if xs else 0)" "$1"
}
short=$(title_width "$shot")
rm -f "$shot"
cp "$demos/d1.dem" "$demos/d1_recorded_in_the_sample_box_room.dem"
"$zorva" -basedir "$game" -userdir "$work/user" -headless -width 1280 -height 720 -fixedstep 8 -autoquit 3 \
    +playdemo d1_recorded_in_the_sample_box_room "+delay 1 screenshot" >"$work/named.log" 2>&1 ||
    fail "the playback under a longer name failed" "$work/named.log"
[ -f "$shot" ] || fail "no screenshot of the playback under a longer name" "$work/named.log"
long=$(title_width "$shot")
[ "$short" -gt 20 ] || fail "the bar shows no title ($short pixels wide)" "$work/play.log"
[ "$long" -gt $((short + 100)) ] ||
    fail "the bar's title does not name the demo (d1: $short, a longer name: $long pixels wide)" "$work/named.log"
rm -f "$shot"

if [ -z "$xvfb" ]; then
    echo "ok (no Xvfb or XTEST: the keys were not tried)"
    exit 0
fi
. "$(dirname "$0")/windowed_keys.sh"
# In a 640 x 360 window (scale 1) the track runs from x 16 to 624 at y 325..328. `p` pauses the demo a
# moment after it starts, End then jumps to its end: the screenshot after them shows the whole track.
windowed "$work/keys.log" "p End" "Playing demo from d1.dem." -basedir "$game" -userdir "$work/user" \
    -width 640 -height 360 -autoquit 8 +playdemo d1 "+delay 6 screenshot"
[ -f "$shot" ] || fail "no screenshot after the keys" "$work/keys.log"
end=$(pixel "$shot" 620 327)
played "$end" || fail "End did not reach the end of the demo ($end)" "$work/keys.log"
echo ok
