#!/bin/sh
# Visible weapons on the MD5 replacement of the player model, in the built program: its own local game
# listens on loopback, a second player signs on from outside, and the local player, who looks at it,
# sees the rocket launcher in its hand where the replacement's own gun was: the launcher's silhouette
# (longer and thinner than the gun) with cl_vwep on, the gun's with it off. The game folder is the sample
# one with the visible-weapon pack over it (zorva_vwep_game).
# Usage: vwep_md5_check.sh <zorva> <zorva_dedicated_check> <zorva_vwep_game> <game folder>
set -eu
zorva=$1
check=$2
pack=$3
game=$4
work=$(mktemp -d)
game_pid=
trap 'if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; wait "$game_pid" 2>/dev/null || true; fi
      rm -rf "$work"' EXIT

fail() {
    echo "vwep md5 check: $1"
    cat "$work/run.log" "$work/client.log" 2>/dev/null || true
    exit 1
}

cp -R "$game" "$work/game"
"$pack" "$work/game" || fail "the visible-weapon pack was not written"
port=$("$check" --free-port)

# At 20 frames a second, 100 frames after the level has loaded give the second player five seconds to
# sign on before the first screenshot.
waits=""
i=0
while [ $i -lt 100 ]; do
    waits="$waits +wait"
    i=$((i + 1))
done
# shellcheck disable=SC2086
"$zorva" -basedir "$work/game" -userdir "$work/user" -headless -realtime -port "$port" -width 320 -height 200 \
    -autoquit 50 +host_maxfps 20 +r_drawviewmodel 0 +r_enhancedmodels 1 +cl_vwep 1 +maxplayers 2 +map start \
    $waits +screenshot +wait +wait +cl_vwep 0 +wait +wait +wait +wait +screenshot +wait +wait +quit \
    >"$work/run.log" 2>&1 &
game_pid=$!
i=0
until grep -q "^loaded start" "$work/run.log" 2>/dev/null; do
    i=$((i + 1))
    [ $i -lt 300 ] && kill -0 "$game_pid" 2>/dev/null || fail "the level did not load"
    sleep 0.1
done
# The second player signs on once the level runs; its slot outlives its own run.
"$check" "$port" start 20 >"$work/client.log" 2>&1 || fail "the second player did not sign on"
wait "$game_pid" || fail "the program failed"
game_pid=

sed -n '/^pixels() {/,/^}/p' "$(dirname "$0")/program_check_common.sh" >"$work/pixels.sh"
# shellcheck disable=SC1091
. "$work/pixels.sh"
# arm <png>: what the second player holds out of its body, which the models draw black here: the
# number of rows in which black reaches at least 15 pixels out of the body's left edge (found along row 150
# from the picture's centre), how far it reaches, and whether the body is drawn at all.
arm() {
    pixels "$1" >"$work/shot.rgb"
    python3 - "$work/shot.rgb" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
def black(x, y):
    i = (y * 320 + x) * 3
    return max(d[i:i + 3]) < 8
edge = 160
while edge > 0 and black(edge - 1, 150):
    edge -= 1
rows = reach = 0
for y in range(200):
    x = edge - 1
    while x >= 0 and black(x, y):
        x -= 1
    if edge - 1 - x >= 15:
        rows += 1
        reach = max(reach, edge - 1 - x)
print(rows, reach, 1 if black(160, 150) else 0)
PY
}
on=$(find "$work/user" -name 'krask0000.png' | head -n 1)
off=$(find "$work/user" -name 'krask0001.png' | head -n 1)
[ -n "$on" ] && [ -n "$off" ] || fail "the two screenshots were not written"
[ -z "${ZORVA_VWEP_SHOTS:-}" ] || cp "$on" "$off" "$ZORVA_VWEP_SHOTS"
# shellcheck disable=SC2046
set -- $(arm "$on") $(arm "$off")
echo "held out with cl_vwep 1: $1 rows, $2 pixels far; with cl_vwep 0: $4 rows, $5 pixels far"
[ "$3" -eq 1 ] && [ "$6" -eq 1 ] || fail "the second player is not drawn"
[ "$1" -gt 0 ] && [ "$4" -gt 0 ] || fail "nothing is held out of the body"
# The launcher reaches further out than the gun and is thinner.
[ $(($2 - 8)) -gt "$5" ] || fail "cl_vwep 1 does not show the longer launcher ($2 pixels against $5)"
[ $(($1 + 5)) -lt "$4" ] || fail "cl_vwep 1 does not show the thinner launcher ($1 rows against $4)"
echo "vwep md5 check passed"
