#!/bin/sh
# A mod's start-up script, which is game content, asks for screenshots named like the user's config and
# a save, headless. Each may only add a new picture to the game's folder: the config keeps its bytes, the
# picture already named like the save stays, and nothing leaves the folder.
# Usage: mod_screenshot_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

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
echo ok
