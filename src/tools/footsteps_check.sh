#!/bin/sh
# Footsteps as a person hears them, in the built program with SDL's disk audio driver, which writes the
# mixed output to a file: a player with a body (the footstep mod over the sample folder) runs backwards
# across the sample room at 320 units a second of game time, once at the game's full speed and once at
# half of it (a11y_gamespeed 0.5). Steps are timed on real time, so at half speed the player covers 160
# units a second as heard and each step sounds at clamp(160 / 280, 0.55, 1) = 0.57 of the full run's
# loudness (timed on the game's own clock, both runs would sound alike).
# Usage: footsteps_check.sh <zorva> <game folder> <unused> <zorva_footstep_game>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"
generator=$4

fail() {
    echo "footsteps check: $1"
    for log in "$work"/*.log; do [ -f "$log" ] && cat "$log"; done
    exit 1
}

mkdir -p "$work/base"
ln -s "$(cd "$game" && pwd)/kx1" "$work/base/kx1"
"$generator" "$work/base" || fail "the footstep mod could not be written"

# One run at the real frame rate (the disk driver keeps pace with the frames), its mixed output in
# $work/<name>.raw. Usage: steps_run <name> <game speed>
steps_run() {
    SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=disk SDL_AUDIO_DISK_OUTPUT_FILE="$work/$1.raw" \
        SDL_AUDIO_FORMAT=S16LE SDL_AUDIO_CHANNELS=2 SDL_AUDIO_FREQUENCY=48000 \
        "$zorva" -basedir "$work/base" -game steps -userdir "$work/user_$1" -width 64 -height 48 \
        +s_footsteps 1 +s_footsteps_volume 1.5 +cl_backspeed 320 +a11y_gamespeed "$2" +map start \
        "+delay 1 +back" "+delay 3.5 quit" >"$work/$1.log" 2>&1 || fail "the program failed ($1)"
    grep -q '^sound: 48000 Hz stereo' "$work/$1.log" || fail "the sound system did not start ($1)"
}
steps_run full 1 &
steps_run half 0.5 &
wait

# The loudest sample of each step heard, in order: a step is a run of 10 ms blocks above the floor.
steps() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
n = len(data) // 2
s = struct.unpack(f"<{n}h", data[:2 * n])
block, peaks, current = 960, [], 0
for at in range(0, n - block, block):
    m = max(abs(x) for x in s[at:at + block])
    if m > 200:
        current = max(current, m)
    elif current:
        peaks.append(current)
        current = 0
print(" ".join(str(p) for p in peaks))
PY
}
full=$(steps "$work/full.raw")
half=$(steps "$work/half.raw")
set -- $full
[ $# -ge 2 ] || fail "the full-speed run played $# steps ($full)"
f1=$1 f2=$2
set -- $half
[ $# -ge 2 ] || fail "the half-speed run played $# steps ($half)"
h1=$1 h2=$2
# The same two clips in both runs (the first two variants), each about 0.57 as loud at half speed.
for pair in "$f1 $h1" "$f2 $h2"; do
    set -- $pair
    [ $(($2 * 100)) -le $(($1 * 70)) ] && [ $(($2 * 100)) -ge $(($1 * 45)) ] ||
        fail "a step at half speed peaks at $2 against $1 at full speed (full: $full; half: $half)"
done
echo "ok (full: $full; half: $half)"
