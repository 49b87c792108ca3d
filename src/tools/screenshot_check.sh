#!/bin/sh
# Screenshots through the program's own command, headless: what the picture holds, where a named one goes,
# and which names are refused from the user's own command line.
# Usage: screenshot_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

# The first frame's screenshot (at 8 frames a second a console sliding down would still be half-way). A
# fresh start shows the console full-screen and already lowered: it paints every row, so no row is the
# clear colour, black, as rows the read-back missed would be; and its input line, the bar with the "]"
# prompt in the accent colour, lies on the screen's last 15 rows and nowhere above them.
row=$((320 * 3))
"$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 -fixedstep 8 -autoquit 1 \
    +screenshot >"$work/headless.log" 2>&1 || { cat "$work/headless.log"; exit 1; }
shot=$(find "$work/user" -name 'krask0000.png' | head -n 1)
[ -n "$shot" ] || { echo "no screenshot written"; cat "$work/headless.log"; exit 1; }
grep -q "Wrote $shot" "$work/headless.log" || { echo "no Wrote line"; cat "$work/headless.log"; exit 1; }
pixels "$shot" >"$work/shot.rgb"
[ "$(wc -c <"$work/shot.rgb")" -eq $((200 * row)) ] || { echo "the screenshot is not 320x200"; exit 1; }
black=$(od -An -v -tu1 -w$row "$work/shot.rgb" |
    awk '{ lit = 0; for (i = 1; i <= NF; i++) if ($i > 0) lit = 1; if (!lit) n++ } END { print n + 0 }')
[ "$black" -eq 0 ] || { echo "$black rows of the start-up screen are the clear colour"; exit 1; }
# The warm pixels of the prompt's columns below the title bar, by row (crop's first line is row 15).
prompt=$(crop "$work/shot.rgb" 320 0 16 15 200 |
    awk '{ for (i = 1; i <= NF; i += 3) if ($i >= 50 && $i >= $(i + 2) + 30) { print NR + 14; break } }')
[ -n "$prompt" ] || { echo "no input prompt on the start-up console"; exit 1; }
for y in $prompt; do
    [ "$y" -ge 185 ] || {
        echo "the start-up console's input line is at row $y, not at the foot of the screen"
        exit 1
    }
done
# A headless run starts no sound system.
grep -q "^sound: none (headless)" "$work/headless.log" || { cat "$work/headless.log"; exit 1; }

# A named screenshot goes to the game's folder in the user's data, whatever the current folder is; names
# that leave that folder are refused, even from the user's own command line, and nothing is written.
mkdir -p "$work/cwd"
(cd "$work/cwd" && "$zorva" -basedir "$game" -userdir "$work/named" -headless -width 64 -height 48 \
    -fixedstep 8 -autoquit 1 +screenshot shot1 +screenshot ../../escape1 +screenshot "$work/escape2") \
    >"$work/named.log" 2>&1 || { cat "$work/named.log"; exit 1; }
named="$work/named/zorva-source-port/kx1/shot1.png"
is_png "$named" || { echo "no shot1.png in the game's folder"; cat "$work/named.log"; exit 1; }
grep -q "^Wrote $named\$" "$work/named.log" || { echo "no Wrote line for shot1"; cat "$work/named.log"; exit 1; }
[ -z "$(ls -A "$work/cwd")" ] || { echo "the screenshot landed in the current folder"; ls -la "$work/cwd"; exit 1; }
[ -z "$(find "$work" -name 'escape*')" ] || { echo "a screenshot left the game's folder"; exit 1; }
[ "$(grep -c '^screenshot: ' "$work/named.log")" -eq 2 ] || {
    echo "the two names leaving the folder were not refused"
    cat "$work/named.log"
    exit 1
}
echo ok
