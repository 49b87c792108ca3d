#!/bin/sh
# The Windows build of the program started the way a person starts it, under Wine: a refused command line
# and missing game data end with their exit codes and texts (the folder named in the text is spelled
# beyond ASCII, so the text shows that the UTF-16 command line reached the program whole), and a dedicated
# server on the sample folder below a folder named Zörva signs a player on (dedicated_check.sh). The
# sample folder is written by the Windows build's own generator. Then a shader preset of the built-in list,
# in the program's own preset folder beside a copy of it, is compiled and applied headless, under a virtual
# X server for Wine's Vulkan (where Wine's device cannot draw at all, the renderer's start-up error is what
# the check shows instead). Wine starts programs slowly: each check here is one start.
# Usage: windows_run_check.sh <zorva.exe> <zorva_dedicated_check.exe> <zorva_sample_game.exe> runner...
set -eu
zorva=$1
check=$2
generator=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
LC_ALL=C.UTF-8
export LC_ALL

# Runs the program; leaves its exit code in $code and its standard error, without carriage returns, in
# $work/err.
run() {
    code=0
    "$@" >"$work/out" 2>"$work/err.raw" || code=$?
    tr -d '\r' <"$work/err.raw" >"$work/err"
}
expect() {
    if [ "$code" -ne "$1" ] || ! grep -qxF -- "$2" "$work/err"; then
        echo "$3: exit code $code, expected $1 with the line: $2"
        cat "$work/err"
        exit 1
    fi
}

# The manifest that gives the process the UTF-8 code page is part of the program.
grep -aq 'activeCodePage' "$zorva" || { echo "$zorva carries no application manifest"; exit 1; }

run "$@" "$zorva" -fixedstep 0
expect 2 "-fixedstep needs a frequency from 1 to 1000 Hz" "-fixedstep 0"

mkdir -p "$work/Zörva/empty"
run "$@" "$zorva" -basedir "Z:$work/Zörva/empty" -userdir "Z:$work/Zörva/user" -headless
expect 1 "Couldn't find Zorva game data in Z:$work/Zörva/empty." "an empty base folder"

run "$@" "$generator" "Z:$work/sample"
[ "$code" -eq 0 ] && [ -f "$work/sample/kx1/pak0.pak" ] || {
    echo "the sample folder was not written (exit code $code)"
    cat "$work/out" "$work/err"
    exit 1
}

sh "$here/dedicated_check.sh" "$zorva" "$check" "$work/sample" "$@"

# The preset: misc/grayscale, one of the built-in names, in assets/slang beside a copy of the program (the
# program's own folder is where the built-in presets lie). Its one pass paints every pixel green, so the
# rows below the console, black without it, turn green.
program="$work/program"
mkdir -p "$program/assets/slang/misc"
ln "$zorva" "$program/zorva.exe" 2>/dev/null || cp "$zorva" "$program/zorva.exe"
{
    printf '#version 450\nlayout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;\n'
    printf '#pragma stage vertex\nlayout(location = 0) in vec4 Position;\n'
    printf 'layout(location = 1) in vec2 TexCoord;\nlayout(location = 0) out vec2 vTex;\n'
    printf 'void main() { gl_Position = global.MVP * Position; vTex = TexCoord; }\n'
    printf '#pragma stage fragment\nlayout(location = 0) in vec2 vTex;\nlayout(location = 0) out vec4 FragColor;\n'
    printf 'layout(set = 0, binding = 1) uniform sampler2D Source;\n'
    printf 'void main() { FragColor = vec4(0.0, 1.0, 0.0, 1.0) + 0.0 * texture(Source, vTex); }\n'
} >"$program/assets/slang/misc/grayscale.slang"
printf 'shaders = 1\nshader0 = grayscale.slang\n' >"$program/assets/slang/misc/grayscale.slangp"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(3 * 64 * 16))' >"$work/black.rgb"
python3 -c 'import sys; sys.stdout.buffer.write(bytes([0, 255, 0]) * (64 * 16))' >"$work/green.rgb"
for preset in none misc/grayscale; do
    shots="$work/shots-$(echo "$preset" | tr / -)"
    if [ "$preset" = none ]; then set_preset=""; want="$work/black.rgb"; else set_preset=$preset; want="$work/green.rgb"; fi
    # Wine's Vulkan goes through its X11 graphics driver, so even a headless run needs an X server.
    run sh "$here/with_xvfb.sh" "$@" "$program/zorva.exe" -basedir "Z:$work/sample" -userdir "Z:$shots" -headless -width 64 \
        -height 48 -fixedstep 8 -autoquit 1 +set r_shader_preset "$set_preset" +screenshot
    shot=$(find "$shots" -name 'krask0000.png' | head -n 1)
    if [ -z "$shot" ]; then
        if [ "$preset" = none ] && grep -qi "vulkan" "$work/err"; then
            echo "zorva.exe has no Vulkan device under Wine; the renderer said:"
            grep -i "vulkan" "$work/err"
            exit 0
        fi
        echo "no screenshot from zorva.exe with the preset $preset (exit code $code)"
        cat "$work/err"
        exit 1
    fi
    ffmpeg -v error -i "$shot" -f rawvideo -pix_fmt rgb24 - | tail -c $((3 * 64 * 16)) >"$work/bottom.rgb"
    cmp -s "$work/bottom.rgb" "$want" || {
        echo "zorva.exe with the preset $preset: the rows below the console are not $(basename "$want" .rgb)"
        cat "$work/err"
        exit 1
    }
done
grep -q "shader presets are not available" "$work/err" && { cat "$work/err"; exit 1; }
echo ok
