#!/bin/sh
# The local player's name as a person sets it: the built program on the sample folder, headless, named on
# its command line, lists that name for its own player in `status`, also after `map` starts the level
# again.
# Usage: local_player_check.sh <zorva> <game folder>
set -eu
zorva=$1
game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
waits="+wait +wait +wait +wait +wait +wait"

fail() {
    echo "local player check: $1"
    cat "$work/run.log"
    exit 1
}

# shellcheck disable=SC2086
"$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 -fixedstep 8 -autoquit 3 \
    +name barshost +map start $waits +status +wait +map start $waits +status +wait >"$work/run.log" 2>&1 ||
    fail "the program failed"
[ "$(grep -c '^players: 1 active' "$work/run.log" || true)" -eq 2 ] || fail "status did not list one player twice"
[ "$(grep -c '^#1  *barshost ' "$work/run.log" || true)" -eq 2 ] || fail "the player is not listed as barshost"
if grep -q '^#1  *player ' "$work/run.log"; then fail "the player is listed under the default name"; fi
