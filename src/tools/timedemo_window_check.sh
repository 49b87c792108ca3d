#!/bin/sh
# The deathmatch demo timed in the built program's window, as a player runs it: `zorva +timedemo dm` on
# the sample folder with the demo added (zorva_dm_game), in a real window under a virtual X server. The
# run prints its fps line once the demo has ended, which this check reports; the program, still running
# at its console, is then ended.
# Usage: timedemo_window_check.sh <zorva> <game folder> <with_xvfb.sh> <zorva_dm_game> [blocks]
# The shared set-up: the arguments, $work.
. "$(dirname "$0")/program_check_common.sh"
dm_game=$4
blocks=${5:-120}

fail() {
    echo "timedemo window check: $1"
    [ -f "$work/run.log" ] && cat "$work/run.log"
    exit 1
}

[ -n "$xvfb" ] || { echo "timedemo window check: skipped, no X server"; exit 0; }
cp -R "$game" "$work/game"
"$dm_game" "$work/game" "$blocks" || fail "the demo could not be written"

# The run ends once its fps line is out, or at -autoquit on a machine too slow to finish.
"$xvfb" -a -s "-screen 0 1024x768x24" env SDL_VIDEO_DRIVER=x11 sh -c '
    log=$1
    shift
    "$@" >"$log" 2>&1 &
    pid=$!
    while kill -0 $pid 2>/dev/null && ! grep -q " fps\$" "$log"; do sleep 0.2; done
    kill $pid 2>/dev/null
    wait $pid
    exit 0' sh "$work/run.log" "$zorva" -basedir "$work/game" -userdir "$work/user" -width 640 -height 360 \
    -autoquit 50 "+timedemo dm" || fail "the windowed run failed"

grep -q '^renderer: Vulkan, windowed, ' "$work/run.log" || fail "the run was not in a window"
line=$(grep -E '^[0-9]+ frames +[0-9.]+ seconds +[0-9.]+ fps$' "$work/run.log" | head -n 1)
[ -n "$line" ] || fail "no fps line: the demo did not end"
frames=${line%% frames*}
# timedemo counts one frame per block from the second one after the level's start.
[ "$frames" -ge $((blocks - 5)) ] || fail "only $frames of $blocks frames timed"
echo "timedemo dm in a 640 x 360 window: $line"
