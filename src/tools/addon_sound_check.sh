#!/bin/sh
# The gel sprayer's sound as a person hears it, in the built program on the sample level with SDL's disk
# audio driver, which writes the mixed output to a file: the spray's loop sounds from the first shot for as
# long as the trigger is held, and stops once the trigger is let go. A second run holds the trigger to the
# end, so the same measure that finds the silence after the release finds the loop still sounding there.
# Usage: addon_sound_check.sh <zorva> <game folder>
# The shared set-up: the arguments, $work and $waits.
. "$(dirname "$0")/program_check_common.sh"

fail() {
    echo "addon sound check: $1"
    [ -f "$work/$2.log" ] && cat "$work/$2.log"
    exit 1
}

# A mod over the sample game whose configs play the spray: the gel sprayer taken, its trigger pressed, and
# 5 s later the program quits; "released.cfg" lets the trigger go after 1.5 s, "held.cfg" holds it.
mkdir -p "$work/base/spray"
ln -s "$(cd "$game" && pwd)/kx1" "$work/base/kx1"
printf 'toy 5\n+attack\ndelay 1.5 -attack\ndelay 5 quit\n' >"$work/base/spray/released.cfg"
printf 'toy 5\n+attack\ndelay 5 quit\n' >"$work/base/spray/held.cfg"

# A run of one of the mod's configs with SDL's disk audio driver writing the mixed output to
# $work/<name>.raw, at the real frame rate (the sound system needs the platform of a window: SDL's
# offscreen video driver gives one). Usage: spray_run <name>
spray_run() {
    name=$1
    # shellcheck disable=SC2086
    SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=disk SDL_AUDIO_DISK_OUTPUT_FILE="$work/$name.raw" \
        SDL_AUDIO_FORMAT=S16LE SDL_AUDIO_CHANNELS=2 SDL_AUDIO_FREQUENCY=48000 \
        "$zorva" -basedir "$work/base" -game spray -userdir "$work/user-$name" -width 64 -height 48 \
        +maxplayers 1 +deathmatch 0 +custom_enable 1 +addon_gel 1 +map start $waits +give 8 +give c 50 \
        $waits +exec "$name.cfg" >"$work/$name.log" 2>&1 || fail "the program failed ($name)" "$name"
    grep -q '^sound: 48000 Hz stereo' "$work/$name.log" || fail "the sound system did not start" "$name"
    [ -s "$work/$name.raw" ] || fail "the disk driver wrote nothing ($name)" "$name"
}

# Where the output sounds, from the first loud stretch on: "start=<s> held=<share> tail=<share>", the
# seconds before the first loud block, the share of loud blocks over the next 1.2 s (the trigger is held
# 1.5 s) and over what follows 3 s after the start (long after the release and the last gel's landing).
loudness() {
    python3 - "$1" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
n = len(data) // 4
pairs = struct.unpack(f"<{2 * n}h", data[:4 * n])
size = 1200  # 25 ms blocks at 48 kHz
loud = []
for at in range(0, n - size, size):
    block = pairs[2 * at:2 * (at + size)]
    loud.append(math.sqrt(sum(v * v for v in block) / len(block)) > 200)
if True not in loud:
    print("start=none held=0 tail=0")
    sys.exit()
first = loud.index(True)
per_second = 48000 // size
held = loud[first:first + 12 * per_second // 10]
tail = loud[first + 3 * per_second:]
share = lambda blocks: sum(blocks) / max(len(blocks), 1)
print(f"start={first / per_second:.2f} held={share(held):.2f} tail={share(tail):.2f} tail_blocks={len(tail)}")
PY
}

spray_run released &
first=$!
spray_run held &
second=$!
wait "$first" || exit 1
wait "$second" || exit 1
released=$(loudness "$work/released.raw")
held=$(loudness "$work/held.raw")
echo "released: $released; held: $held"
field() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
[ "$(field "$released" start)" != none ] || fail "the spray's loop never sounded" released
awk -v h="$(field "$released" held)" 'BEGIN { exit !(h >= 0.9) }' ||
    fail "the spray's loop did not sound while the trigger was held ($released)" released
awk -v n="$(field "$released" tail_blocks)" 'BEGIN { exit !(n >= 20) }' ||
    fail "the run ended too soon after the release to hear the silence ($released)" released
awk -v t="$(field "$released" tail)" 'BEGIN { exit !(t == 0) }' ||
    fail "the spray's loop still sounds after the trigger was let go ($released)" released
awk -v t="$(field "$held" tail)" 'BEGIN { exit !(t >= 0.9) }' ||
    fail "with the trigger held to the end the loop is not heard at the end ($held)" held
echo "addon sound check passed"
