#!/bin/sh
# Split-screen players on the built program's own local game: headless on the sample folder with four
# slots, "cl_splitscreen 4" seats three more local players beside player 1, and "cl_splitscreen 1"
# drops them again. The server's "status" lists who is in the game each time.
# Usage: split_check.sh <zorva> <zorva_client_check> <game folder>
set -eu
zorva=$1
check=$2
game=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

port=$("$check" --free-port)
"$zorva" -basedir "$game" -userdir "$work/user" -headless -realtime -port "$port" -width 320 -height 200 \
    -autoquit 4 +maxplayers 4 +map start +wait +wait +cl_splitscreen 4 +wait +wait +wait +wait +wait +wait \
    +wait +wait +wait +wait +wait +wait +status \
    +cl_splitscreen 1 +wait +wait +wait +status >"$work/run.log" 2>&1 || {
    cat "$work/run.log"; echo "split check: the program failed"; exit 1; }

fail() {
    echo "split check: $1"
    cat "$work/run.log"
    exit 1
}
grep -q "UDP listening on port $port" "$work/run.log" || fail "the local game did not listen on port $port"
# The first status, once the extra players have signed on: all four in the game, still named by their
# number (their sign-on replies send the seat's name, not a client's default).
first=$(grep -n '^players: 4 active (4 max)' "$work/run.log" | head -n 1 | cut -d: -f1)
[ -n "$first" ] || fail "no status with four players"
for n in 2 3 4; do
    grep -q "^#$n  *player$n " "$work/run.log" || fail "player$n is not in the game"
done
# The second status, after it: player 1 alone.
later=$(grep -n '^players: 1 active (4 max)' "$work/run.log" | head -n 1 | cut -d: -f1)
[ -n "$later" ] && [ "$later" -gt "$first" ] || fail "the extra players were not dropped"

# Two players seated on the one start spot both walk forward: each stands beside the other, not inside
# it, so both move. `edict` lists each player's origin (none for the point 0 0 0).
w6="+wait +wait +wait +wait +wait +wait"
# shellcheck disable=SC2086
"$zorva" -basedir "$game" -userdir "$work/walk" -headless -width 160 -height 100 -fixedstep 8 -autoquit 10 \
    +maxplayers 2 +deathmatch 0 +map start $w6 +cl_splitscreen 2 $w6 $w6 "+splitbtn 2 +forward" ++forward \
    $w6 $w6 "+edict 1" "+edict 2" >"$work/run.log" 2>&1 || fail "the program failed (walking)"
xs=$(sed -n "s/^origin *' *\([-0-9.]*\) .*/\1/p" "$work/run.log" | tr '\n' ' ')
set -- $xs
[ $# -eq 2 ] || fail "not two origins listed (a player at the point 0 0 0 lists none): $xs"
for x in "$1" "$2"; do
    awk -v x="$x" 'BEGIN { exit !(x > 100) }' || fail "a player stood still while walking forward: $xs"
done
echo ok
