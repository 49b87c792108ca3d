#!/bin/sh
# Switching mods as a player does it: the built program, started on the sample folder with a second game
# folder installed beside it, runs `game foo start`; it starts a new copy of itself on foo with the old
# command line's options (not its start-up commands) and quits. The new copy enters the level, so its
# autosave lands in foo's user folder, not kx1's, at the skill the player chose before the switch. A folder
# that is not installed is refused.
# Usage: game_switch_check.sh <zorva> <game folder>
set -eu
zorva=$1
game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "game switch check: $1"
    cat "$work/run.log"
    exit 1
}
cp -R "$game" "$work/base"
mkdir -p "$work/base/foo/maps"
run() {
    # The new copy shares standard error, so the log holds both runs once the pipe is closed by both. Eight
    # frames a second (the new copy keeps the option): an unpaced headless run would step at host_maxfps.
    "$zorva" -basedir "$work/base" -userdir "$work/user" -headless -width 320 -height 200 -fixedstep 8 \
        -autoquit 3 "$@" 2>&1 | cat >"$work/run.log" || fail "the program failed"
}

run +game nosuch
grep -q 'game: no game dir "nosuch" in ' "$work/run.log" || fail "an uninstalled folder was not refused"

run +skill 3 +game foo start
grep -q "^Switching to foo\.\.\.$" "$work/run.log" || fail "no \"Switching to\" line"
[ "$(grep -c "^renderer: Vulkan, headless" "$work/run.log")" = 2 ] || fail "the program did not start again"
# The old run quits before its level loads; the new one enters start on foo.
[ -f "$work/user/zorva-source-port/foo/autosave0.sav" ] || fail "the new copy did not play on foo"
[ ! -e "$work/user/zorva-source-port/kx1/autosave0.sav" ] || fail "the old copy went on playing"
# The save's skill line stands just before the map's name.
skill=$(grep -x -B1 start "$work/user/zorva-source-port/foo/autosave0.sav" | head -n 1)
[ "$skill" = 3 ] || fail "the new copy played at skill \"$skill\", not the 3 chosen before the switch"
echo ok
