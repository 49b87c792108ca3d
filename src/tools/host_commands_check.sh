#!/bin/sh
# Host commands as a player types and binds them, headless on the sample game's box room:
# - the Pause key's `pause` pauses a demo being watched, as the demo bar's own `demo_pause` does;
# - a `v_cshift` tint and a zoom end with the game: after a disconnect, or a save loaded, the next game
#   looks as a fresh one;
# - `bf` flashes the view as a picked-up item does;
# - the demos page opens on the automatic demos while the player has saved none.
# Usage: host_commands_check.sh <zorva> <sample game folder>
. "$(dirname "$0")/program_check_common.sh"

fail() {
    echo "host commands check: $1"
    [ -n "${2:-}" ] && cat "$2"
    exit 1
}
frames="$waits $waits"

"$zorva" -basedir "$game" -userdir "$work/rec" -headless -width 320 -height 200 -fixedstep 8 -autoquit 5 \
    +map start $frames "+record pz" $frames $frames +stop >"$work/rec.log" 2>&1 ||
    fail "the recording run failed" "$work/rec.log"
grep -q "^Completed demo$" "$work/rec.log" || fail "the recording did not complete" "$work/rec.log"

# One run of the recorded demo with a command a few frames in, and its screenshot's bytes.
# Usage: demo_shot <name> [command]
demo_shot() {
    cp -R "$work/rec" "$work/$1"
    # shellcheck disable=SC2086
    "$zorva" -basedir "$game" -userdir "$work/$1" -headless -width 320 -height 200 -fixedstep 8 -autoquit 4 \
        +con_notifytime 0 "+playdemo pz" +wait +wait +wait ${2:+"+$2"} $waits +screenshot \
        >"$work/$1.log" 2>&1 || fail "the $1 run failed" "$work/$1.log"
    shot=$(find "$work/$1" -name 'krask0000.png' | head -n 1)
    [ -n "$shot" ] || fail "no screenshot of the $1 run" "$work/$1.log"
    pixels "$shot" >"$work/$1.rgb"
}
demo_shot played
demo_shot paused pause
demo_shot bar demo_pause
cmp -s "$work/paused.rgb" "$work/bar.rgb" || fail "pause during a demo did not do what demo_pause does"
cmp -s "$work/paused.rgb" "$work/played.rgb" && fail "pause during a demo left it playing"

# With no demo saved by hand, the demos page opens on the automatic demos: the same picture as when the
# player picks that tab.
demos_page_shot() {
    name=$1
    shift
    rm -rf "$work/$name"
    cp -R "$work/rec" "$work/$name"
    kx1=$(dirname "$(find "$work/$name" -name pz.dem | head -n 1)")
    mkdir -p "$kx1/autodemos"
    mv "$kx1/pz.dem" "$kx1/autodemos/20260101-120000_start.dem"
    # shellcheck disable=SC2086
    # The page's worker reads each demo's length in real time: the frames after it give a busy machine two
    # seconds, so that both pictures show what it read.
    shot_run "$name" -headless -width 320 -height 200 -fixedstep 8 -autoquit 6 +con_notifytime 0 $waits \
        +menu_demos "$@" $waits $waits $waits +screenshot
}
demos_page_shot demos_opened
demos_page_shot demos_picked "+menu_keys rightarrow"
cmp -s "$work/demos_opened.rgb" "$work/demos_picked.rgb" ||
    fail "the demos page opened on the empty Saved tab beside the automatic demos"

# The same level twice after a disconnect: once left plainly, once left tinted red and zooming in.
# Usage: game_shot <name> [commands...]
game_shot() {
    name=$1
    shift
    # shellcheck disable=SC2086
    shot_run "$name" -headless -width 320 -height 200 -fixedstep 8 -autoquit 5 +con_notifytime 0 \
        +map start $waits "$@" $frames +disconnect +map start $frames +screenshot
}
game_shot plain
game_shot tinted "+v_cshift 255 0 0 80" +togglezoom
cmp -s "$work/plain.rgb" "$work/tinted.rgb" || fail "the tint or the zoom of the game left carried into the next"

# A save loaded in the middle of a game: the same picture whether the game left was tinted and zooming
# or not.
load_shot() {
    name=$1
    shift
    # shellcheck disable=SC2086
    shot_run "$name" -headless -width 320 -height 200 -fixedstep 8 -autoquit 5 +con_notifytime 0 \
        +map start $waits +save s1 "$@" $frames +load s1 $frames +screenshot
}
load_shot loaded
load_shot loaded_tinted "+v_cshift 255 0 0 80" +togglezoom
cmp -s "$work/loaded.rgb" "$work/loaded_tinted.rgb" ||
    fail "the tint or the zoom of the game left carried into the loaded one"

# The red channel's mean of an RGB picture.
red_mean() { od -An -v -tu1 -w3 "$1" | awk '{ s += $1; n++ } END { printf "%d\n", s / n }'; }
shot_run steady -headless -width 320 -height 200 -fixedstep 8 -autoquit 4 +con_notifytime 0 +map start \
    $frames +screenshot
shot_run flash -headless -width 320 -height 200 -fixedstep 8 -autoquit 4 +con_notifytime 0 +map start \
    $frames +bf +screenshot
[ "$(red_mean "$work/flash.rgb")" -gt "$(red_mean "$work/steady.rgb")" ] || fail "bf did not flash the view"
echo ok
