#!/bin/sh
# Screenshots through the program's own command, headless: what the picture holds, where a named one goes,
# and which names are refused from the user's own command line.
# Usage: screenshot_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

# The first frame's screenshot (at 8 frames a second a console sliding down would still be half-way): the
# start-up console whole, every row painted and its input line at the foot of the screen.
row=$((320 * 3))
"$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 -fixedstep 8 -autoquit 1 \
    +screenshot >"$work/headless.log" 2>&1 || { cat "$work/headless.log"; exit 1; }
shot=$(find "$work/user" -name 'krask0000.png' | head -n 1)
[ -n "$shot" ] || { echo "no screenshot written"; cat "$work/headless.log"; exit 1; }
grep -q "Wrote $shot" "$work/headless.log" || { echo "no Wrote line"; cat "$work/headless.log"; exit 1; }
pixels "$shot" >"$work/shot.rgb"
[ "$(wc -c <"$work/shot.rgb")" -eq $((200 * row)) ] || { echo "the screenshot is not 320x200"; exit 1; }
start_console_shown "$work/shot.rgb" 320 200 || exit 1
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
