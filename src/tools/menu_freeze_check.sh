#!/bin/sh
# The built program under a virtual X server with keys pressed as a person presses them: the menus take the
# keys while they are up and give them back when they close. At the start screen the console key closes
# the main menu over the full-screen console, and the console then runs a typed line; in a
# running level Escape opens the main menu, which takes the keys (a bound key does nothing there), Escape
# closes it, and the player then moves with a bound key and the console still opens and closes. The
# player's position is read back through `viewpos` (noclip, so a key moves it in any room, and no mouse
# sensitivity, so the view keeps facing along x). Over a game's start-up demos a key brings the menus,
# and the new game started there plays alone. Then Map Packs and Level Select, on the game folder with
# a second mod installed beside the base game: Escape from Map Packs shows the main menu; a click on
# "< Back" with the other mod highlighted goes back and switches nothing; the pointer over a row
# highlights it (the right arrow then opens that mod's levels); a typed filter narrows the list (the
# right arrow on the only row left opens the base game's levels); choosing a level asks the new-game
# questions first (Enter starts, the 3 key picks the third skill), and only then does the level start.
# Each of those steps decides the next, so one that fails ends in a mod switch or in no level.
# Usage: menu_freeze_check.sh <zorva> <zorva_userdata_check> <sample game folder> [with_xvfb.sh] [part]
# where part is keys (the start screen and the level), demos, mods or all (the default).
set -eu
zorva=$1
helper=$2
sample=$3
xvfb=${4:-}
part=${5:-all}
want() { [ "$part" = all ] || [ "$part" = "$1" ]; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "menu freeze check: $1"
    [ -n "${2:-}" ] && cat "$2"
    exit 1
}
has() { grep -qF -- "$1" "$2" || fail "missing in $2: $1" "$2"; }

if [ -z "$xvfb" ]; then
    echo "ok (no Xvfb or XTEST: skipped)"
    exit 0
fi
. "$(dirname "$0")/windowed_keys.sh"

# The sample game with a start-up script that execs the user's config, as a game's does, and the user's
# own keys for the check.
base=$work/base
mkdir -p "$base/kx1" "$base/foo/maps" "$work/user/zorva-source-port/kx1"
cp "$sample/kx1/pak0.pak" "$base/kx1/pak0.pak"
"$helper" pack "$base/kx1/pak1.pak"
waits=$(for i in $(seq 20); do printf 'wait; '; done)
# Keys that act through command text, which runs in order however the frames fall: `go` keeps moving
# forward after its key is up, and `p` reads the position twenty frames after the keys before it acted.
# `viewpos` is the server's command, whose answer comes back a frame or more later on a busy machine:
# `x` waits twenty frames too, so the last answer is printed before the program quits.
# Written again before each run: the program rewrites the file at exit, without the alias.
config() {
    cat >"$work/user/zorva-source-port/kx1/config.cfg" <<EOF2
unbindall
bind "ESCAPE" "togglemenu"
bind "n" "noclip"
alias go "+forward"
bind "f" "go"
bind "b" "-forward; +back"
bind "p" "${waits}viewpos"
bind "x" "${waits}quit"
bind "q" "${waits}demo_speed 2; ${waits}quit"
sensitivity "0"
EOF2
}
run() {
    config
    windowed "$@" -basedir "$base" -userdir "$work/user" -width 640 -height 360 -autoquit 60
}
typed() { # the keys that type a text
    echo "$1" | sed 's/ /_/g; s/./& /g; s/_/space/g'
}

if want keys; then
    # The start screen: the second frame opens the main menu over the full-screen console (the keys go in
    # after the line echoed in that frame); the console key closes it, and a line typed into the console runs.
    run "$work/start.log" "grave $(typed '  echo zqstart') Return $(typed quit) Return" "zqready" +wait +echo zqready
    if grep -q "togglemenu is not available yet" "$work/start.log"; then fail "a menu stand-in answered" "$work/start.log"; fi
    grep -qx "zqstart" "$work/start.log" || fail "the console took no keys after the menu closed" "$work/start.log"

    # A level: Escape opens the menu, where the position key does nothing; Escape closes it and the player
    # moves forward; the console opens, takes a key (an empty line, which it echoes as "]": typed characters
    # would depend on how soon the window's text input starts) and closes, and a key then turns the player
    # back.
    run "$work/level.log" "n p Escape f p Escape f p grave Return grave b p p x" "loaded start in" +map start
    has "noclip ON" "$work/level.log"
    if grep -q "togglemenu is not available yet" "$work/level.log"; then fail "a menu stand-in answered" "$work/level.log"; fi
    grep -qx "]" "$work/level.log" || fail "the console did not take the Return key" "$work/level.log"
    xs=$(sed -n 's/^Viewpos: (\(-\{0,1\}[0-9]*\) .*/\1/p' "$work/level.log" | tr '\n' ' ')
    set -- $xs
    [ $# -eq 4 ] || fail "expected four positions (none while the menu was up), got: $xs" "$work/level.log"
    [ "$2" -gt "$1" ] || fail "the player did not move after the menu closed: $xs" "$work/level.log"
    [ "$4" -lt "$3" ] || fail "the player did not turn back after the console closed: $xs" "$work/level.log"
fi

if want demos; then
    # A game whose start-up script runs demos: a new player presses a key over them, then Single Player, New
    # Game and Play; the level loads and no demo plays over it (`demo_speed` says none plays).
    "$zorva" -basedir "$base" -userdir "$work/user" -headless -width 64 -height 48 -fixedstep 8 -autoquit 5 \
        +map start +record d1 "+delay 4 stop" >"$work/record.log" 2>&1 || fail "the recording failed" "$work/record.log"
    mkdir -p "$base/loopmod"
    cp "$work/user/zorva-source-port/kx1/d1.dem" "$base/loopmod/d1.dem"
    printf 'exec default.cfg\nexec config.cfg\nstartdemos d1 d1\n' >"$base/loopmod/zorva.rc"
    # q waits for the new game's first autosave: on a busy machine the level may still be loading.
    run "$work/demos.log" "space Return Return Return until:1:Autosaved. q" "Playing demo from d1.dem." -game loopmod
    has "Not playing a demo." "$work/demos.log"
    if grep -q "bad message" "$work/demos.log"; then fail "the demo went on over the game" "$work/demos.log"; fi
    [ "$(grep -c "^loaded start in " "$work/demos.log")" -ge 2 ] || fail "the game's level did not load" "$work/demos.log"
    last_demo=$(grep -n "^Playing demo" "$work/demos.log" | tail -n 1 | cut -d: -f1)
    last_level=$(grep -n "^loaded start in " "$work/demos.log" | tail -n 1 | cut -d: -f1)
    [ "$last_demo" -lt "$last_level" ] || fail "a demo played after the game started" "$work/demos.log"
    rm -rf "$base/loopmod" # the mods pages below list kx1 and foo only
fi

if want mods; then
    # Map Packs opened by `menu_mods` (after the second frame, which opens the main menu on an idle start
    # screen) in a 640 x 360 window, whose pixels are the menus' units: its rows are 10 high from y 64 (the
    # archive row, kx1, foo), the Back button is at 40..100 x 342..358, and the main menu's row 5 (Map Packs)
    # lies at y 212..232. x reads the skill once the level runs, then quits.
    cat >"$work/user/zorva-source-port/kx1/config.cfg" <<EOF2
unbindall
bind "x" "${waits}skill; ${waits}quit"
EOF2
    keys="Escape move:320,220 Return Down move:70,350 button1 move:320,220 Return Down move:100,79 Right
    Escape Down z o r Right Return Return 3 x"
    # shellcheck disable=SC2086
    windowed "$work/mods.log" "$(echo $keys)" "zqready" -basedir "$base" -userdir "$work/user" -width 640 \
        -height 360 -autoquit 60 +wait +wait +menu_mods +echo zqready
    if grep -q "^Switching to" "$work/mods.log"; then fail "the menus switched to another mod" "$work/mods.log"; fi
    has "loaded start in" "$work/mods.log"
    grep -q '"skill" is "2"' "$work/mods.log" || fail "the level started without its skill question" "$work/mods.log"
fi

echo ok
