#!/bin/sh
# A shader preset the user chose in their own config, headless: it inverts the frame, the sample room seen
# with nothing drawn over it (no status bar, notify lines or crosshair; the preset is not for the 2D),
# byte for byte against the same run without a preset. The mod's start-up
# script runs that config and then names its own preset (which would paint red): refused, since only the
# user picks a preset. Then a preset that the mod ships in its shaders folder, chosen by its name in the
# user's config: `r_shader_list` lists it, and it is the mod's that paints the frame (green), not the
# base game's of the same name (red).
# Usage: shader_preset_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"
# The room, once the start-up console has gone up.
room="-autoquit 3 +viewsize 120 +con_notifytime 0 +crosshair 0 +map start $waits"

mkdir -p "$work/presets" "$work/base/presetmod" "$work/base/kx1"
# The sample game's files, linked one by one: the base game's folder here takes a shaders folder.
for f in "$(cd "$game" && pwd)"/kx1/*; do ln -s "$f" "$work/base/kx1/"; done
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
# shellcheck disable=SC2086
"$zorva" -basedir "$work/base" -userdir "$work/puser" -game presetmod -headless -width 64 -height 48 \
    -fixedstep 8 $room +screenshot >"$work/preset.log" 2>&1 || { cat "$work/preset.log"; exit 1; }
shot=$(find "$work/puser" -name 'krask0000.png' | head -n 1)
[ -n "$shot" ] || { echo "no preset screenshot written"; cat "$work/preset.log"; exit 1; }
pixels "$shot" >"$work/preset.rgb"
# shellcheck disable=SC2086
"$zorva" -basedir "$work/base" -userdir "$work/plain" -game presetmod -headless -width 64 -height 48 \
    -fixedstep 8 $room +screenshot >"$work/plain.log" 2>&1 || { cat "$work/plain.log"; exit 1; }
plain=$(find "$work/plain" -name 'krask0000.png' | head -n 1)
[ -n "$plain" ] || { echo "no screenshot without a preset"; cat "$work/plain.log"; exit 1; }
pixels "$plain" >"$work/plain.rgb"
# Every byte the complement of the plain picture's, and the room not one flat colour.
python3 - "$work/preset.rgb" "$work/plain.rgb" <<'PY' || { cat "$work/preset.log"; exit 1; }
import sys
a, b = (open(p, "rb").read() for p in sys.argv[1:3])
off = sum(1 for x, y in zip(a, b) if abs(x + y - 255) > 2)
if len(a) != len(b) or len(a) != 64 * 48 * 3 or off or len(set(b)) < 2:
    sys.exit(f"the user's inverting preset did not invert the frame: {off} bytes off")
PY
grep -q 'r_shader_preset "'"$work/presets/invert"'"' "$puser/config.cfg" || {
    echo "the user's preset setting did not survive the run"
    cat "$puser/config.cfg"
    exit 1
}

# The mod's own preset, named as the list names it.
mkdir -p "$work/base/presetmod/shaders/mine"
shader 'FragColor = vec4(0.0, 1.0, 0.0, 1.0);' >"$work/base/presetmod/shaders/mine/green.slang"
printf 'shaders = 1\nshader0 = green.slang\n' >"$work/base/presetmod/shaders/mine/green.slangp"
printf 'exec config.cfg\n' >"$work/base/presetmod/zorva.rc"
mkdir -p "$work/base/kx1/shaders/mine"
cp "$work/base/presetmod/red.slang" "$work/base/kx1/shaders/mine/green.slang"
printf 'shaders = 1\nshader0 = green.slang\n' >"$work/base/kx1/shaders/mine/green.slangp"
printf 'seta r_shader_preset "mine/green"\n' >"$puser/config.cfg"
rm -f "$shot"
# shellcheck disable=SC2086
"$zorva" -basedir "$work/base" -userdir "$work/puser" -game presetmod -headless -width 64 -height 48 \
    -fixedstep 8 $room +screenshot +wait +wait +r_shader_list >"$work/mod.log" 2>&1 ||
    { cat "$work/mod.log"; exit 1; }
grep -qx '  mine/green' "$work/mod.log" || { echo "r_shader_list does not list the mod's preset"; cat "$work/mod.log"; exit 1; }
shot=$(find "$work/puser" -name 'krask0000.png' | head -n 1)
[ -n "$shot" ] || { echo "no screenshot with the mod's preset"; cat "$work/mod.log"; exit 1; }
pixels "$shot" | tail -c $((64 * 16 * 3)) >"$work/mod.rgb"
python3 -c 'import sys; sys.stdout.buffer.write(bytes([0, 255, 0]) * (64 * 16))' >"$work/green.rgb"
cmp -s "$work/mod.rgb" "$work/green.rgb" || {
    echo "the mod's preset did not paint the frame green"
    cat "$work/mod.log"
    exit 1
}
echo ok
