#!/bin/sh
# The console's characters through the built program, headless at twice the size of the virtual screen:
# the full-screen classic console (con_modern 0) of the start-up looks the same with the world's texture
# filter set to gl_texturemode GL_LINEAR as without it: the character set keeps its own nearest filtering
# and its glyphs stay sharp.
# Usage: charset_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

run="-headless -width 640 -height 480 -fixedstep 8 -autoquit 2 +con_modern 0"
# shellcheck disable=SC2086
shot_run plain $run +r_texfilter 0 +echo WWWWMMMM $waits +screenshot
# shellcheck disable=SC2086
shot_run linear $run +gl_texturemode GL_LINEAR +echo WWWWMMMM $waits +screenshot

# The console's text must have been drawn at all: some pixels of the black picture are lit.
bright=$(od -An -v -tu1 "$work/plain.rgb" | tr -s ' ' '\n' | awk '$1 > 0 { n++ } END { print n + 0 }')
if [ "$bright" -eq 0 ]; then
    echo "the console drew no text"
    cat "$work/plain.log"
    exit 1
fi
for filtered in linear; do
    if ! cmp -s "$work/plain.rgb" "$work/$filtered.rgb"; then
        echo "the console's characters change with the texture filter ($filtered)"
        exit 1
    fi
done
echo ok
