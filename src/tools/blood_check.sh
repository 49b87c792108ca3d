#!/bin/sh
# Blood on the sample level, headless: a test burst 64 units in front of the player's eye splashes the
# floor ahead dark red; the same run without it shows none. Twenty frames a second show the splash as well as an
# unpaced headless run's host_maxfps would, in a fraction of the frames.
# Usage: blood_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

for b in with without; do
    burst=""
    [ "$b" = with ] && burst="+delay 1 blood_test 64 burst"
    "$zorva" -basedir "$game" -userdir "$work/blood_$b" -headless -width 320 -height 200 -fixedstep 20 -autoquit 3 \
        +r_enhancedfx 1 +r_blood 1 +map start ${burst:+"$burst"} "+delay 2 screenshot blood" \
        >"$work/blood_$b.log" 2>&1 || { cat "$work/blood_$b.log"; exit 1; }
    shot="$work/blood_$b/zorva-source-port/kx1/blood.png"
    is_png "$shot" || { echo "no blood screenshot ($b)"; cat "$work/blood_$b.log"; exit 1; }
    pixels "$shot" | od -An -v -tu1 -w3 | awk '$1 > 3 * $2 + 8 && $1 > 3 * $3 + 8 { n++ } END { print n + 0 }' \
        >"$work/blood_$b.count"
done
[ "$(cat "$work/blood_with.count")" -gt 100 ] || { echo "no blood after blood_test burst"; exit 1; }
[ "$(cat "$work/blood_without.count")" -lt 10 ] || { echo "blood without blood_test"; exit 1; }
echo ok
