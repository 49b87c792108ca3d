#!/bin/sh
# The start room's ember panel on the sample level, headless: its texture is bound to a particle effect by
# the world entity, so after a few frames its embers glow orange in the upper half of the picture, where
# the grey-brown walls have no pixel whose red exceeds its blue by more than 64. The screenshot comes
# about twenty frames in, well before the run's fortieth and last frame.
# Usage: embers_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

row=$((320 * 3))
# shellcheck disable=SC2086
"$zorva" -basedir "$game" -userdir "$work/embers" -headless -width 320 -height 200 -fixedstep 8 -autoquit 5 \
    +con_notifytime 0 +map start $waits $waits $waits +screenshot >"$work/embers.log" 2>&1 ||
    { cat "$work/embers.log"; exit 1; }
shot=$(find "$work/embers" -name 'krask0000.png' | head -n 1)
[ -n "$shot" ] || { echo "no screenshot of the ember panel"; cat "$work/embers.log"; exit 1; }
embers=$(pixels "$shot" 2>/dev/null | head -c $((100 * row)) | od -An -v -tu1 -w3 | awk '$1 - $3 > 100 { n++ } END { print n + 0 }')
[ "$embers" -ge 20 ] || { echo "the ember panel shows no particles ($embers orange pixels)"; cat "$work/embers.log"; exit 1; }
echo ok
