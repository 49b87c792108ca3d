#!/bin/sh
# The host's sounds as a person hears them, in the built program on the sample folder with SDL's disk
# audio driver, which writes the mixed output to a file; a mod carries each sound as a tone of its own,
# found in that file:
#   - bullet time, switched on and off with its key in a customized game, plays its on sound and then its
#     off sound;
#   - a demo played behind the main menu keeps the menu's music; without the menu's music the demo's own
#     CD track plays;
#   - `music` with a file's own name and extension plays that file;
#   - a particle effect's sound, named in a mod's particle config, plays when the effect fires.
# Usage: disk_audio_check.sh <zorva> <game folder>
# The shared set-up: the arguments, $work and $waits.
. "$(dirname "$0")/program_check_common.sh"

fail() {
    echo "disk audio check: $1"
    [ -f "$work/run.log" ] && cat "$work/run.log"
    exit 1
}

# Tones written as 22050 Hz WAV files. Usage: tones <folder> <file>=<Hz>...
tones() {
    python3 - "$@" <<'PY'
import math, struct, sys, wave
for item in sys.argv[2:]:
    name, freq = item.split("=")
    with wave.open(f"{sys.argv[1]}/{name}", "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b"".join(struct.pack("<h", int(26000 * math.sin(2 * math.pi * int(freq) * i / 22050)))
                               for i in range(22050 * 3 // 10)))
PY
}

# Where each tone first sounds in what the disk driver wrote (16-bit stereo at 48 kHz), as name=sample
# pairs; tones that never sound are left out. Usage: heard <file> <name>=<Hz>...
heard() {
    python3 - "$@" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
n = len(data) // 4
pairs = struct.unpack(f"<{2 * n}h", data[:4 * n])
mono = [(pairs[2 * i] + pairs[2 * i + 1]) / 2 for i in range(n)]
size = 1024  # 46.875 Hz a bin at 48 kHz: the tones sit on bins
tones = [(t.split("=")[0], int(t.split("=")[1])) for t in sys.argv[2:]]
def level(block, freq):
    k = 2 * math.cos(2 * math.pi * freq / 48000)
    s1 = s2 = 0.0
    for x in block:
        s1, s2 = x + k * s1 - s2, s1
    return math.sqrt(max(s1 * s1 + s2 * s2 - k * s1 * s2, 0)) / size
first = {}
for at in range(0, n - size, size):
    block = mono[at:at + size]
    for name, freq in tones:
        if name not in first and level(block, freq) > 300:
            first[name] = at
print(" ".join(f"{name}={first[name]}" for name, _ in tones if name in first))
PY
}

# A run on the mod with SDL's disk audio driver writing the mixed output to $work/<name>.raw, at the real
# frame rate, so the output keeps pace with the frames. The sound system needs the platform of a window:
# SDL's offscreen video driver gives one. Usage: disk_run <name> <program arguments...>
disk_run() {
    name=$1
    shift
    SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=disk SDL_AUDIO_DISK_OUTPUT_FILE="$work/$name.raw" \
        SDL_AUDIO_FORMAT=S16LE SDL_AUDIO_CHANNELS=2 SDL_AUDIO_FREQUENCY=48000 \
        "$zorva" -basedir "$work/base" -game bt -userdir "$work/user" -width 64 -height 48 \
        "$@" >"$work/run.log" 2>&1 || fail "the program failed ($name)"
    grep -q '^sound: 48000 Hz stereo' "$work/run.log" || fail "the sound system did not start on the disk driver"
    [ -s "$work/$name.raw" ] || fail "the disk driver wrote nothing ($name)"
}

# Bullet time's sounds: the mod carries them as two tones, 750 Hz for on and 3000 Hz for off.
mkdir -p "$work/base/bt/sound/items" "$work/base/bt/music"
ln -s "$(cd "$game" && pwd)/kx1" "$work/base/kx1"
tones "$work/base/bt/sound/items" protect.wav=750 protect3.wav=3000
frames=""
for _ in 1 2 3 4 5 6 7 8; do frames="$frames $waits"; done
rm -rf "$work/user"
# shellcheck disable=SC2086
disk_run bullet +maxplayers 1 +deathmatch 0 +custom_enable 1 +addon_bullet_time 1 +addon_bullet_time_toggle 0 \
    +addon_bullet_time_meter 0 +map start $waits $waits ++bullettime $frames +-bullettime $frames $frames +quit
found=$(heard "$work/bullet.raw" on=750 off=3000)
case "$found" in *on=*) ;; *) fail "the on sound is not in the mixed output ($found)" ;; esac
case "$found" in *off=*) ;; *) fail "the off sound is not in the mixed output ($found)" ;; esac
on=${found#on=}
on=${on%% *}
off=${found##*off=}
[ "$on" -lt "$off" ] || fail "the off sound came first ($found)"

# The menu's music across a demo: a demo of the flooded map, whose level asks for CD track 5, played
# behind the main menu leaves the menu's track 2 playing; without the menu's music the demo's track plays.
# The tracks are tones too: 1500 Hz for track 2, 2250 Hz for track 5.
"$zorva" -basedir "$work/base" -game bt -userdir "$work/user" -headless -width 64 -height 48 -fixedstep 8 \
    -autoquit 6 +map pool $waits +record cd $waits $waits $waits +stop +quit >"$work/run.log" 2>&1 ||
    fail "the program failed (recording)"
[ -n "$(find "$work/user" -name cd.dem)" ] || fail "no demo recorded"
tones "$work/base/bt/music" track02.wav=1500 track05.wav=2250
disk_run menu_music +menu_music 1 +togglemenu +wait +playdemo cd +delay 3 quit
found=$(heard "$work/menu_music.raw" menu=1500 demo=2250)
case "$found" in *menu=*) ;; *) fail "the menu's track did not play ($found)" ;; esac
case "$found" in *demo=*) fail "the demo's track replaced the menu's ($found)" ;; esac
disk_run demo_music +menu_music 0 +playdemo cd +delay 3 quit
found=$(heard "$work/demo_music.raw" menu=1500 demo=2250)
case "$found" in *demo=*) ;; *) fail "without the menu's music the demo's track did not play ($found)" ;; esac

# `music theme.wav` names the one file music/theme.wav, a 1125 Hz tone.
tones "$work/base/bt/music" theme.wav=1125
disk_run music_file +menu_music 0 +music theme.wav +delay 2 quit
found=$(heard "$work/music_file.raw" theme=1125)
case "$found" in *theme=*) ;; *) fail "music theme.wav did not play ($found)" ;; esac
# A particle effect's own sound: the mod's config for the door room gives the gunshot effect a sound, a
# 2625 Hz tone, which the gunshot of impulse 21 plays where it strikes, with no `play` typed before.
mkdir -p "$work/base/bt/particles" "$work/base/bt/sound/misc"
printf 'r_part TE_GUNSHOT\n{\ncount 0\nsound "misc/fxshot.wav" 1 1\n}\n' >"$work/base/bt/particles/map_door.cfg"
tones "$work/base/bt/sound/misc" fxshot.wav=2625
disk_run effect_sound +map door "+delay 1.5 impulse 21" "+delay 3 quit"
found=$(heard "$work/effect_sound.raw" shot=2625)
case "$found" in *shot=*) ;; *) fail "the gunshot effect's sound is not in the mixed output ($found)" ;; esac
rm -rf "$work/base/bt/particles"
echo ok
