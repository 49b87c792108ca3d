# The set-up the built-program checks share, sourced by each of them (never run on its own):
#   . "$(dirname "$0")/program_check_common.sh"
# It reads the caller's arguments, <zorva> <game folder> [with_xvfb.sh], and leaves:
#   $zorva $game $xvfb   the program, the sample game folder, the X server wrapper (empty: no windowed runs)
#   $work                a folder of the check's own, removed when the check ends
#   $waits               six frames' worth of `wait`, for a command to take effect before the next
#   pixels, is_png       a PNG's RGB bytes by a decoder that is not the program's; the PNG signature
#   crop, region_mean    a rectangle of an RGB picture as numbers, and its mean
#   mean                 the mean byte of a file
#   shot_run             one headless run of the program with a screenshot, decoded
#   start_console_shown  a first frame's picture shows the start-up console whole, its input line at the foot
#   menu_shot_run        the same of the menus on the sample level, with the validation layer on
set -eu
zorva=$1
game=$2
xvfb=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
waits="+wait +wait +wait +wait +wait +wait"

# The RGB bytes of a PNG, by a decoder that is not the program's: ffmpeg, or else a reader written here
# from the file format (chunks, one zlib stream, the five row filters).
pixels() {
    if command -v ffmpeg >/dev/null 2>&1; then
        ffmpeg -v error -i "$1" -f rawvideo -pix_fmt rgb24 -
        return
    fi
    python3 - "$1" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat = 8, b''
while pos < len(data):
    n, = struct.unpack('>I', data[pos:pos + 4])
    kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        w, h, depth, colour = struct.unpack('>IIBB', body[:10])
        assert (depth, colour) == (8, 2)
    if kind == b'IDAT':
        idat += body
    pos += 12 + n
raw, stride, out, prev = zlib.decompress(idat), 3 * w, bytearray(), bytearray(3 * w)
for y in range(h):
    f, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a, b = row[i - 3] if i >= 3 else 0, prev[i]
        c = prev[i - 3] if i >= 3 else 0
        if f == 1: row[i] = (row[i] + a) & 255
        elif f == 2: row[i] = (row[i] + b) & 255
        elif f == 3: row[i] = (row[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    out += row
    prev = row
sys.stdout.buffer.write(bytes(out))
EOF
}

is_png() {
    [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]
}

# Rows y0..y1-1, columns x0..x1-1 of an RGB picture <width> pixels wide, one line of numbers per row.
# Usage: crop <file> <width> x0 x1 y0 y1
crop() {
    od -An -v -tu1 -w$((3 * $2)) "$1" | awk -v x0="$3" -v x1="$4" -v y0="$5" -v y1="$6" '
        NR > y0 && NR <= y1 { for (i = 3 * x0 + 1; i <= 3 * x1; i++) printf "%s ", $i; print "" }'
}

# The mean byte of the same rectangle. Usage: region_mean <file> <width> x0 x1 y0 y1
region_mean() {
    crop "$@" | awk '{ for (i = 1; i <= NF; i++) { s += $i; n++ } } END { printf "%d\n", s / n }'
}

mean() { od -An -v -tu1 "$1" | awk '{ for (i = 1; i <= NF; i++) { s += $i; n++ } } END { printf "%d\n", s / n }'; }

# A fresh start's first frame (UI scale 1) shows the console full-screen and already lowered: it paints every
# row, so no row is the clear colour, black, as rows missed by the read-back or left from a stale image
# would be; and its input line, the bar with the "]" prompt in the accent colour, lies on the last 15 rows
# and nowhere above them (a console still sliding down has it part-way). Prints what is wrong and fails.
# Usage: start_console_shown <RGB file> <width> <height>
start_console_shown() {
    black=$(od -An -v -tu1 -w$((3 * $2)) "$1" |
        awk '{ lit = 0; for (i = 1; i <= NF; i++) if ($i > 0) lit = 1; if (!lit) n++ } END { print n + 0 }')
    [ "$black" -eq 0 ] || { echo "$black rows of the start-up screen are the clear colour"; return 1; }
    # The warm pixels of the prompt's columns below the title bar, by row (crop's first line is row 15).
    prompt=$(crop "$1" "$2" 0 16 15 "$3" |
        awk '{ for (i = 1; i <= NF; i += 3) if ($i >= 50 && $i >= $(i + 2) + 30) { print NR + 14; break } }')
    [ -n "$prompt" ] || { echo "no input prompt on the start-up console"; return 1; }
    for y in $prompt; do
        [ "$y" -ge $(($3 - 15)) ] || {
            echo "the start-up console's input line is at row $y, not at the foot of the screen"
            return 1
        }
    done
}

# Runs the program on the sample folder with the user's data in $work/<name>, its output in
# $work/<name>.log, and decodes the first screenshot it wrote (krask0000.png) into $work/<name>.rgb.
# Usage: shot_run <name> <program arguments...>
shot_run() {
    name=$1
    shift
    "$zorva" -basedir "$game" -userdir "$work/$name" "$@" >"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log"; exit 1; }
    shot=$(find "$work/$name" -name 'krask0000.png' | head -n 1)
    [ -n "$shot" ] || { echo "no screenshot of the $name run"; cat "$work/$name.log"; exit 1; }
    pixels "$shot" >"$work/$name.rgb"
}

# A run of the menus on the sample level, 320 x 200, with the notify lines off and the Vulkan validation
# layer on: the menu commands a few frames after the level starts, a screenshot a few frames later, and
# no validation message. Usage: menu_shot_run <name> <menu commands...>
menu_shot_run() {
    menu_run=$1
    shift
    # shellcheck disable=SC2086
    ZRENDER_VALIDATION=1 shot_run "$menu_run" -headless -width 320 -height 200 -fixedstep 8 -autoquit 3 \
        +con_notifytime 0 +map start $waits "$@" $waits +screenshot
    if grep -qi "validation" "$work/$menu_run.log"; then
        echo "the $menu_run run drew with validation messages"
        cat "$work/$menu_run.log"
        exit 1
    fi
}
