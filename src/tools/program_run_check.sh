#!/bin/sh
# Runs the built program the way a person does and checks what it leaves behind.
# Usage: program_run_check.sh <zorva> <game folder> [with_xvfb.sh]
set -eu
zorva=$1
game=$2
xvfb=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The RGB bytes of a PNG, by a decoder that is not the program's: ffmpeg, or else a reader written here
# from the file format (chunks, one zlib stream, the five row filters).
pixels() {
    if command -v ffmpeg >/dev/null 2>&1; then
        ffmpeg -v error -i "$1" -f rawvideo -pix_fmt rgb24 -
        return
    fi
    python3 - "$1" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat = 8, b''
while pos < len(data):
    n, = struct.unpack('>I', data[pos:pos + 4])
    kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        w, h, depth, colour = struct.unpack('>IIBB', body[:10])
        assert (depth, colour) == (8, 2)
    if kind == b'IDAT':
        idat += body
    pos += 12 + n
raw, stride, out, prev = zlib.decompress(idat), 3 * w, bytearray(), bytearray(3 * w)
for y in range(h):
    f, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a, b = row[i - 3] if i >= 3 else 0, prev[i]
        c = prev[i - 3] if i >= 3 else 0
        if f == 1: row[i] = (row[i] + a) & 255
        elif f == 2: row[i] = (row[i] + b) & 255
        elif f == 3: row[i] = (row[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    out += row
    prev = row
sys.stdout.buffer.write(bytes(out))
EOF
}

is_png() {
    [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]
}

# Headless, eight frames, a screenshot through the program's own command. Without a level the console
# is down over the upper part of the screen (at most 0.58 of its height); below it nothing is drawn, so
# those rows must be the clear colour, black: bytes left over in the read-back memory would show there.
row=$((320 * 3))
"$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 -fixedstep 8 -autoquit 1 \
    +screenshot >"$work/headless.log" 2>&1 || { cat "$work/headless.log"; exit 1; }
shot=$(find "$work/user" -name 'krask0000.png' | head -n 1)
[ -n "$shot" ] || { echo "no screenshot written"; cat "$work/headless.log"; exit 1; }
grep -q "Wrote $shot" "$work/headless.log" || { echo "no Wrote line"; cat "$work/headless.log"; exit 1; }
pixels "$shot" >"$work/shot.rgb"
[ "$(wc -c <"$work/shot.rgb")" -eq $((200 * row)) ] || { echo "the screenshot is not 320x200"; exit 1; }
tail -c $((80 * row)) "$work/shot.rgb" >"$work/below.rgb"
head -c $((80 * row)) /dev/zero >"$work/black.rgb"
cmp -s "$work/below.rgb" "$work/black.rgb" || {
    echo "the rows below the console are not the clear colour:" \
        "$(tr -d '\000' <"$work/below.rgb" | wc -c) bytes not black"
    exit 1
}
[ -n "$(head -c $((20 * row)) "$work/shot.rgb" | tr -d '\000')" ] || { echo "no console on the screen"; exit 1; }

# A named screenshot goes to the game's folder in the user's data, whatever the current folder is; names
# that leave that folder are refused, even from the user's own command line, and nothing is written.
mkdir -p "$work/cwd"
(cd "$work/cwd" && "$zorva" -basedir "$game" -userdir "$work/named" -headless -width 64 -height 48 \
    -fixedstep 8 -autoquit 1 +screenshot shot1 +screenshot ../../escape1 +screenshot "$work/escape2") \
    >"$work/named.log" 2>&1 || { cat "$work/named.log"; exit 1; }
named="$work/named/zorva-source-port/kx1/shot1.png"
is_png "$named" || { echo "no shot1.png in the game's folder"; cat "$work/named.log"; exit 1; }
grep -q "^Wrote $named\$" "$work/named.log" || { echo "no Wrote line for shot1"; cat "$work/named.log"; exit 1; }
[ -z "$(ls -A "$work/cwd")" ] || { echo "the screenshot landed in the current folder"; ls -la "$work/cwd"; exit 1; }
[ -z "$(find "$work" -name 'escape*')" ] || { echo "a screenshot left the game's folder"; exit 1; }
[ "$(grep -c '^screenshot: ' "$work/named.log")" -eq 2 ] || {
    echo "the two names leaving the folder were not refused"
    cat "$work/named.log"
    exit 1
}

# The renderer's debugging command on the level with a teleporter whose window looks onto the room's far
# corner: isolating the window that faces the player draws that window and nothing else, so the floor
# below it turns to the clear colour; "reset" brings the floor back as it was. The HUD shows only its
# message areas, which draw nothing in play.
waits="+wait +wait +wait +wait +wait +wait"
vrow=$((160 * 3))
# shellcheck disable=SC2086
"$zorva" -basedir "$game" -userdir "$work/vis" -headless -width 160 -height 100 -fixedstep 8 -autoquit 5 \
    +con_notifytime 0 +hud_layout center@mc +r_teleportwindows 1 +map tele $waits +screenshot before $waits \
    +r_visibility isolate 1 $waits +screenshot isolated $waits +r_visibility reset $waits +screenshot after \
    >"$work/vis.log" 2>&1 || { cat "$work/vis.log"; exit 1; }
vfail() {
    echo "$1"
    cat "$work/vis.log"
    exit 1
}
vis="$work/vis/zorva-source-port/kx1"
grep -q '^Isolated portal 1: source obstacles hidden; destination retained\. center \[120\.0, 0\.0, 56\.0\]' \
    "$work/vis.log" || vfail "r_visibility isolate 1 did not isolate the window facing the player"
grep -q '^All debug-hidden elements restored\.$' "$work/vis.log" || vfail "r_visibility reset did not answer"
for name in before isolated after; do
    is_png "$vis/$name.png" || vfail "no $name screenshot"
    pixels "$vis/$name.png" >"$work/vis_$name.rgb"
    tail -c $((30 * vrow)) "$work/vis_$name.rgb" >"$work/vis_$name.floor"
done
head -c $((30 * vrow)) /dev/zero >"$work/vis_black.floor"
[ -n "$(tr -d '\000' <"$work/vis_before.floor")" ] || vfail "no floor before the isolation"
cmp -s "$work/vis_isolated.floor" "$work/vis_black.floor" || vfail "the isolated window's frame still drew the floor"
[ -n "$(tr -d '\000' <"$work/vis_isolated.rgb")" ] || vfail "the isolated window itself was not drawn"
cmp -s "$work/vis_before.floor" "$work/vis_after.floor" || vfail "r_visibility reset did not bring the floor back"
# The window shows the room's far corner lit as the room is, at the teleporter's 0.59-0.65 of its
# brightness: the corner's walls, which only the window sees, get their lightmaps like any seen surface.
# Mean of columns x0..x1-1, rows y0..y1-1 of a 160-pixel-wide RGB picture.
region_mean() {
    od -An -v -tu1 -w480 "$1" | awk -v x0="$2" -v x1="$3" -v y0="$4" -v y1="$5" '
        NR > y0 && NR <= y1 { for (i = 3 * x0 + 1; i <= 3 * x1; i++) { s += $i; n++ } }
        END { printf "%d\n", s / n }'
}
window=$(region_mean "$work/vis_before.rgb" 64 96 5 45)
wall=$(region_mean "$work/vis_before.rgb" 5 50 5 45)
[ $((window * 100)) -ge $((wall * 45)) ] ||
    vfail "the teleporter window is too dark: mean $window against the wall's $wall"

# A player on the sample level opens the main menu with `togglemenu`: the menu's pictures show over the
# level, and the level behind them is dimmed (below the pictures, about half as bright as without the
# menu). The notify lines are off in both runs.
# The menu runs have the Vulkan validation layer on: drawing the main page and the options root (reached by
# the keys Down, Down, Enter) gives no validation message.
for run in plain menu options search; do
    toggle=""
    [ "$run" = menu ] && toggle=+togglemenu
    [ "$run" = options ] && toggle="+togglemenu +menu_keys downarrow downarrow enter"
    [ "$run" = search ] && toggle="+togglemenu +menu_keys downarrow downarrow enter f o v"
    # shellcheck disable=SC2086
    env ZRENDER_VALIDATION=1 "$zorva" -basedir "$game" -userdir "$work/$run" -headless -width 320 -height 200 \
        -fixedstep 8 -autoquit 3 +con_notifytime 0 +map start $waits $toggle $waits +screenshot \
        >"$work/$run.log" 2>&1 || { cat "$work/$run.log"; exit 1; }
    if grep -qi "validation" "$work/$run.log"; then
        echo "the $run run drew with validation messages"
        cat "$work/$run.log"
        exit 1
    fi
    shot=$(find "$work/$run" -name 'krask0000.png' | head -n 1)
    [ -n "$shot" ] || { echo "no screenshot of the $run run"; cat "$work/$run.log"; exit 1; }
    pixels "$shot" >"$work/$run.rgb"
done
head -c $((100 * row)) "$work/plain.rgb" >"$work/plain.top"
head -c $((100 * row)) "$work/menu.rgb" >"$work/menu.top"
if cmp -s "$work/plain.top" "$work/menu.top"; then
    echo "the main menu does not show in the upper half of the screen"
    cat "$work/menu.log"
    exit 1
fi
if cmp -s "$work/menu.rgb" "$work/options.rgb"; then
    echo "the options root looks like the main menu"
    cat "$work/options.log"
    exit 1
fi
# Typing "fov" on the options root shows the search's results in place of the nine sections.
if cmp -s "$work/options.rgb" "$work/search.rgb"; then
    echo "typing on the options root did not show search results"
    cat "$work/search.log"
    exit 1
fi
mean() { od -An -v -tu1 "$1" | awk '{ for (i = 1; i <= NF; i++) { s += $i; n++ } } END { printf "%d\n", s / n }'; }
tail -c $((20 * row)) "$work/plain.rgb" >"$work/plain.bottom"
tail -c $((20 * row)) "$work/menu.rgb" >"$work/menu.bottom"
lit=$(mean "$work/plain.bottom")
dim=$(mean "$work/menu.bottom")
[ "$lit" -gt 10 ] || { echo "no level on the screen"; exit 1; }
[ $((dim * 100)) -ge $((lit * 40)) ] && [ $((dim * 100)) -le $((lit * 60)) ] ||
    { echo "the menu does not dim the level to half: $dim against $lit"; cat "$work/menu.log"; exit 1; }

# The HUD on the sample level: a layout of the health at the bottom left and the frame rate at the top
# right against one of only the message areas (which draw nothing in play) changes both corners.
for run in nohud hud; do
    layout="center@mc"
    [ "$run" = hud ] && layout="health@bl fps@tr"
    # shellcheck disable=SC2086
    "$zorva" -basedir "$game" -userdir "$work/$run" -headless -width 320 -height 200 -fixedstep 8 \
        -autoquit 3 +con_notifytime 0 +map start $waits +hud_layout "$layout" $waits +screenshot \
        >"$work/$run.log" 2>&1 || { cat "$work/$run.log"; exit 1; }
    shot=$(find "$work/$run" -name 'krask0000.png' | head -n 1)
    [ -n "$shot" ] || { echo "no screenshot of the $run run"; cat "$work/$run.log"; exit 1; }
    pixels "$shot" >"$work/$run.rgb"
done
# Rows y0..y1-1, columns x0..x1-1 of a 320-pixel-wide RGB picture.
crop() {
    od -An -v -tu1 -w960 "$1" | awk -v x0="$2" -v x1="$3" -v y0="$4" -v y1="$5" '
        NR > y0 && NR <= y1 { for (i = 3 * x0 + 1; i <= 3 * x1; i++) printf "%s ", $i; print "" }'
}
[ "$(crop "$work/nohud.rgb" 8 108 168 192)" != "$(crop "$work/hud.rgb" 8 108 168 192)" ] ||
    { echo "the health element does not show at the bottom left"; cat "$work/hud.log"; exit 1; }
[ "$(crop "$work/nohud.rgb" 242 312 8 20)" != "$(crop "$work/hud.rgb" 242 312 8 20)" ] ||
    { echo "the frame rate element does not show at the top right"; cat "$work/hud.log"; exit 1; }
[ "$(crop "$work/nohud.rgb" 120 200 80 120)" = "$(crop "$work/hud.rgb" 120 200 80 120)" ] ||
    { echo "the HUD changed the middle of the screen"; exit 1; }
# The debugging boxes in their neutral colour and the centre speed read-out on the sample level: against a
# run without them the speed text changes the few rows just below the middle of the screen, and the boxes
# change the picture elsewhere.
# An argument that begins with "-" is an option even after a command, so the negative value travels
# inside its command's own argument.
for run in noaids aids; do
    boxes="+r_showbboxes 0"
    speed="+scr_showspeed 0"
    [ "$run" = aids ] && boxes="+r_showbboxes -1" && speed="+scr_showspeed 1"
    # shellcheck disable=SC2086
    "$zorva" -basedir "$game" -userdir "$work/$run" -headless -width 320 -height 200 -fixedstep 8 \
        -autoquit 3 +con_notifytime 0 +hud_layout center@mc +map start "$boxes" "$speed" $waits +screenshot \
        >"$work/$run.log" 2>&1 || { cat "$work/$run.log"; exit 1; }
    shot=$(find "$work/$run" -name 'krask0000.png' | head -n 1)
    [ -n "$shot" ] || { echo "no screenshot of the $run run"; cat "$work/$run.log"; exit 1; }
    pixels "$shot" >"$work/$run.rgb"
done
[ "$(crop "$work/noaids.rgb" 140 180 104 112)" != "$(crop "$work/aids.rgb" 140 180 104 112)" ] ||
    { echo "no speed text below the middle of the screen"; cat "$work/aids.log"; exit 1; }
[ "$(crop "$work/noaids.rgb" 0 320 0 100)$(crop "$work/noaids.rgb" 0 320 120 200)" != \
    "$(crop "$work/aids.rgb" 0 320 0 100)$(crop "$work/aids.rgb" 0 320 120 200)" ] ||
    { echo "r_showbboxes -1 shows no boxes"; cat "$work/aids.log"; exit 1; }
# Night vision reaches the renderer: the same start with the goggles on gives another picture above the
# centre print (the goggles belong to a customized game, so the run enables one).
for run in plaineyes goggles; do
    eyes="+goggles off"
    [ "$run" = goggles ] && eyes="+goggles nv"
    # shellcheck disable=SC2086
    "$zorva" -basedir "$game" -userdir "$work/$run" -headless -width 320 -height 200 -fixedstep 8 \
        -autoquit 3 +con_notifytime 0 +custom_enable 1 +addon_goggles 1 +map start "$eyes" $waits +screenshot \
        >"$work/$run.log" 2>&1 || { cat "$work/$run.log"; exit 1; }
    shot=$(find "$work/$run" -name 'krask0000.png' | head -n 1)
    [ -n "$shot" ] || { echo "no screenshot of the $run run"; cat "$work/$run.log"; exit 1; }
    pixels "$shot" >"$work/$run.rgb"
done
[ "$(crop "$work/plaineyes.rgb" 0 320 0 60)" != "$(crop "$work/goggles.rgb" 0 320 0 60)" ] ||
    { echo "goggles nv changes nothing on screen"; cat "$work/goggles.log"; exit 1; }
# The sample game's client-side program draws its HUD: a thin cyan bar along the top left.
bar=$(crop "$work/plain.rgb" 12 36 0 4 |
    awk '{ for (i = 1; i + 2 <= NF; i += 3) if ($i < 40 && $(i + 1) > 150 && $(i + 2) > 150) n++ } END { print n + 0 }')
[ "$bar" -ge 80 ] || { echo "the client-side program's HUD does not show ($bar cyan pixels)"; cat "$work/plain.log"; exit 1; }
# The start room's ember panel: its texture is bound to a particle effect by the world entity, so after a
# few frames its embers glow orange in the upper half of the picture, where the grey-brown walls have no
# pixel whose red exceeds its blue by more than 64.
# shellcheck disable=SC2086
"$zorva" -basedir "$game" -userdir "$work/embers" -headless -width 320 -height 200 -fixedstep 8 -autoquit 20 \
    +con_notifytime 0 +map start $waits $waits $waits +screenshot >"$work/embers.log" 2>&1 ||
    { cat "$work/embers.log"; exit 1; }
shot=$(find "$work/embers" -name 'krask0000.png' | head -n 1)
[ -n "$shot" ] || { echo "no screenshot of the ember panel"; cat "$work/embers.log"; exit 1; }
embers=$(pixels "$shot" 2>/dev/null | head -c $((100 * row)) | od -An -v -tu1 -w3 | awk '$1 - $3 > 100 { n++ } END { print n + 0 }')
[ "$embers" -ge 20 ] || { echo "the ember panel shows no particles ($embers orange pixels)"; cat "$work/embers.log"; exit 1; }

# A mod's start-up script, which is game content, asks for screenshots named like the user's config and
# a save. Each may only add a new picture to the game's folder: the config keeps its bytes, the picture
# already named like the save stays, and nothing leaves the folder.
mkdir -p "$work/base/mymod"
ln -s "$(cd "$game" && pwd)/kx1" "$work/base/kx1"
printf 'screenshot config.cfg\nwait\nscreenshot quick.sav\nwait\nscreenshot ../kx1/config.cfg\n' \
    >"$work/base/mymod/zorva.rc"
own="$work/mine/zorva-source-port/mymod"
mkdir -p "$own" "$work/mine/zorva-source-port/kx1"
printf 'bind "w" "+forward"\nseta capture_ffmpeg "/opt/x/ffmpeg"\n' >"$own/config.cfg"
cp "$own/config.cfg" "$work/mine/zorva-source-port/kx1/config.cfg"
cp "$own/config.cfg" "$work/config.before"
printf 'quick.sav' >"$own/quick.sav"
printf 'my own picture' >"$own/quick.png"
"$zorva" -basedir "$work/base" -userdir "$work/mine" -game mymod -headless -width 64 -height 48 \
    -fixedstep 8 -autoquit 1 >"$work/mod.log" 2>&1 || { cat "$work/mod.log"; exit 1; }
fail() {
    echo "$1"
    cat "$work/mod.log"
    ls -la "$own"
    exit 1
}
cmp -s "$own/config.cfg" "$work/config.before" || fail "outside text replaced config.cfg"
cmp -s "$work/mine/zorva-source-port/kx1/config.cfg" "$work/config.before" || fail "outside text left its folder"
[ "$(cat "$own/quick.sav")" = "quick.sav" ] || fail "outside text replaced a save"
[ "$(cat "$own/quick.png")" = "my own picture" ] || fail "outside text replaced a picture"
is_png "$own/config.png" || fail "no new picture named after the config"
grep -q "Wrote $own/config.png" "$work/mod.log" || fail "no Wrote line for the new picture"
[ "$(grep -c '^screenshot: ' "$work/mod.log")" -eq 2 ] || fail "the two refusals were not reported"
[ -z "$(find "$work/mine" "$work/base" -name '*.tmp')" ] || fail "a temporary file was left behind"

# A shader preset the user chose in their own config turns the black frame below the console (still sliding
# down over the frame without a level at the first screenshot) white; the
# mod's start-up script runs that config and then names its own preset (which would paint red): refused,
# since only the user picks a preset.
mkdir -p "$work/presets" "$work/base/presetmod"
shader() {
    printf '#version 450\nlayout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;\n'
    printf '#pragma stage vertex\nlayout(location = 0) in vec4 Position;\n'
    printf 'layout(location = 1) in vec2 TexCoord;\nlayout(location = 0) out vec2 vTex;\n'
    printf 'void main() { gl_Position = global.MVP * Position; vTex = TexCoord; }\n'
    printf '#pragma stage fragment\nlayout(location = 0) in vec2 vTex;\nlayout(location = 0) out vec4 FragColor;\n'
    printf 'layout(set = 0, binding = 1) uniform sampler2D Source;\nvoid main() { %s }\n' "$1"
}
shader 'FragColor = vec4(1.0 - texture(Source, vTex).rgb, 1.0);' >"$work/presets/invert.slang"
printf 'shaders = 1\nshader0 = invert.slang\n' >"$work/presets/invert.slangp"
shader 'FragColor = vec4(1.0, 0.0, 0.0, 1.0);' >"$work/base/presetmod/red.slang"
printf 'shaders = 1\nshader0 = red.slang\n' >"$work/base/presetmod/red.slangp"
printf 'exec config.cfg\nset r_shader_preset "%s"\n' "$work/base/presetmod/red" \
    >"$work/base/presetmod/zorva.rc"
puser="$work/puser/zorva-source-port/presetmod"
mkdir -p "$puser"
printf 'seta r_shader_preset "%s"\n' "$work/presets/invert" >"$puser/config.cfg"
"$zorva" -basedir "$work/base" -userdir "$work/puser" -game presetmod -headless -width 64 -height 48 \
    -fixedstep 8 -autoquit 1 +screenshot >"$work/preset.log" 2>&1 || { cat "$work/preset.log"; exit 1; }
shot=$(find "$work/puser" -name 'krask0000.png' | head -n 1)
[ -n "$shot" ] || { echo "no preset screenshot written"; cat "$work/preset.log"; exit 1; }
pixels "$shot" | tail -c $((64 * 16 * 3)) >"$work/preset.rgb"
head -c $((64 * 16 * 3)) /dev/zero | tr '\000' '\377' >"$work/white.rgb"
cmp -s "$work/preset.rgb" "$work/white.rgb" || {
    echo "the user's inverting preset did not turn the frame white"
    cat "$work/preset.log"
    exit 1
}
grep -q 'r_shader_preset "'"$work/presets/invert"'"' "$puser/config.cfg" || {
    echo "the user's preset setting did not survive the run"
    cat "$puser/config.cfg"
    exit 1
}

# Windowed under a virtual X server for a few frames, with a screenshot of the presented picture: below
# the console every pixel is the frame's clear colour, so stale swapchain or read-back memory would show
# there.
if [ -n "$xvfb" ]; then
    "$xvfb" -a -s "-screen 0 1024x768x24" env SDL_VIDEO_DRIVER=x11 \
        "$zorva" -basedir "$game" -userdir "$work/window" -width 640 -height 360 -fixedstep 20 -autoquit 0.5 \
        +screenshot >"$work/window.log" 2>&1 || { cat "$work/window.log"; exit 1; }
    grep -q "renderer: Vulkan, windowed" "$work/window.log" || { cat "$work/window.log"; exit 1; }
    # The sound system starts on the audio output (SDL's dummy driver here), and -nosound leaves it out.
    grep -q "^sound: 48000 Hz stereo" "$work/window.log" || { cat "$work/window.log"; exit 1; }
    "$xvfb" -a -s "-screen 0 1024x768x24" env SDL_VIDEO_DRIVER=x11 \
        "$zorva" -basedir "$game" -userdir "$work/user" -width 320 -height 200 -fixedstep 20 -autoquit 0.2 \
        -nosound >"$work/nosound.log" 2>&1 || { cat "$work/nosound.log"; exit 1; }
    if grep -q "^sound:" "$work/nosound.log"; then cat "$work/nosound.log"; exit 1; fi
    shot=$(find "$work/window" -name 'krask0000.png' | head -n 1)
    [ -n "$shot" ] || { echo "no windowed screenshot written"; cat "$work/window.log"; exit 1; }
    grep -q "Wrote $shot" "$work/window.log" || { echo "no Wrote line"; cat "$work/window.log"; exit 1; }
    pixels "$shot" >"$work/window.rgb"
    [ "$(wc -c <"$work/window.rgb")" -eq $((640 * 360 * 3)) ] || { echo "the windowed screenshot is not 640x360"; exit 1; }
    tail -c $((140 * 640 * 3)) "$work/window.rgb" >"$work/window_below.rgb"
    head -c $((140 * 640 * 3)) /dev/zero >"$work/window_black.rgb"
    cmp -s "$work/window_below.rgb" "$work/window_black.rgb" || {
        echo "the windowed screenshot's rows below the console are not the clear colour:" \
            "$(tr -d '\000' <"$work/window_below.rgb" | wc -c) bytes not black"
        exit 1
    }
fi
grep -q "^sound: none (headless)" "$work/headless.log" || { cat "$work/headless.log"; exit 1; }

# A player opens Options from the main menu, enters Gameplay and steps Field of View to the right with
# the menu's keys: the setting changes by one step.
"$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 -fixedstep 8 -autoquit 5 \
    +fov 90 +togglemenu +menu_keys downarrow downarrow enter enter downarrow downarrow rightarrow +fov +quit \
    >"$work/option_row.log" 2>&1 || { cat "$work/option_row.log"; exit 1; }
grep -q '"fov" is "95"' "$work/option_row.log" || { echo "the option row did not step fov"; cat "$work/option_row.log"; exit 1; }

# A player binds K to Attack on the Controls page (Options, Controls, Enter on the first row, then K): the
# binding is in `bindlist` (asked for after the menu's bind line has run) and, in a windowed run (a headless
# one writes no configuration), in the configuration file the program writes at its quit. A configuration
# already there keeps the first start's preset question away.
mkdir -p "$work/binds/zorva-source-port/kx1"
printf 'seta fov "90"\n' >"$work/binds/zorva-source-port/kx1/config.cfg"
set -- -basedir "$game" -userdir "$work/binds" -width 320 -height 200 -fixedstep 8 -autoquit 5 -nosound \
    +togglemenu +menu_keys downarrow downarrow enter downarrow downarrow enter enter k \
    "+delay 0.5 bindlist" "+delay 1 quit"
if [ -n "$xvfb" ]; then
    "$xvfb" -a -s "-screen 0 1024x768x24" env SDL_VIDEO_DRIVER=x11 "$zorva" "$@" >"$work/binds.log" 2>&1 ||
        { cat "$work/binds.log"; exit 1; }
else
    "$zorva" -headless "$@" >"$work/binds.log" 2>&1 || { cat "$work/binds.log"; exit 1; }
fi
grep -q '^ *k "+attack"$' "$work/binds.log" || { echo "the Controls page did not bind k"; cat "$work/binds.log"; exit 1; }
if [ -n "$xvfb" ]; then
    grep -q '^bind "k" "+attack"' "$work/binds/zorva-source-port/kx1/config.cfg" ||
        { echo "the binding made on the Controls page is not in config.cfg"; cat "$work/binds.log"; exit 1; }
fi
# Blood: a test burst in front of the player splashes the floor and the wall dark red; the same run
# without it shows none.
for b in with without; do
    burst=""
    [ "$b" = with ] && burst="+delay 1 blood_test 48 burst"
    "$zorva" -basedir "$game" -userdir "$work/blood_$b" -headless -width 160 -height 100 -autoquit 3 \
        +r_enhancedfx 1 +r_blood 1 +map start ${burst:+"$burst"} "+delay 2 screenshot blood" \
        >"$work/blood_$b.log" 2>&1 || { cat "$work/blood_$b.log"; exit 1; }
    shot="$work/blood_$b/zorva-source-port/kx1/blood.png"
    is_png "$shot" || { echo "no blood screenshot ($b)"; cat "$work/blood_$b.log"; exit 1; }
    pixels "$shot" | od -An -v -tu1 -w3 | awk '$1 > 3 * $2 + 8 && $1 > 3 * $3 + 8 { n++ } END { print n + 0 }' \
        >"$work/blood_$b.count"
done
[ "$(cat "$work/blood_with.count")" -gt 100 ] || { echo "no blood after blood_test burst"; exit 1; }
[ "$(cat "$work/blood_without.count")" -lt 10 ] || { echo "blood without blood_test"; exit 1; }
echo ok
