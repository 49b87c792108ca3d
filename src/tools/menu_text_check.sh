#!/bin/sh
# The menus' typed text as a person types it: the built program under a virtual X server, keys pressed
# there. The list filters keep the characters typed with Shift: on Map Packs, beside mods "go_up" and
# "go-up", typing "Go_" leaves "go_up" alone and Enter switches to it; on the demos page, beside demos
# "my_run" and "my-run", typing "My_" leaves "my_run" and Enter plays it. A paste reaches the HUD editor:
# the player's name "40", copied from Player Setup with Ctrl+A and Ctrl+C, is pasted with Ctrl+V into the
# health element's X offset, which the configuration written at exit then holds. On the Add-ons page the
# page keys scroll the add-on list while the pointer rests on it.
# Usage: menu_text_check.sh <zorva> <zorva_userdata_check> <sample game folder> [with_xvfb.sh] [part]
# where part is filters, paste, addons or all (the default).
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
    echo "menu text check: $1"
    [ -n "${2:-}" ] && cat "$2"
    exit 1
}
has() { grep -qF -- "$1" "$2" || fail "missing in $2: $1" "$2"; }

if [ -z "$xvfb" ]; then
    echo "ok (no Xvfb or XTEST: skipped)"
    exit 0
fi
. "$(dirname "$0")/windowed_keys.sh"

base=$work/base
user=$work/user/zorva-source-port/kx1
mkdir -p "$base/kx1" "$user"
cp "$sample/kx1/pak0.pak" "$base/kx1/pak0.pak"
"$helper" pack "$base/kx1/pak1.pak"
waits=$(for i in $(seq 20); do printf 'wait; '; done)
printf 'unbindall\n' >"$user/config.cfg"

if want filters; then
    mkdir -p "$base/go_up/maps" "$base/go-up/maps"
    windowed "$work/mods.log" "G o underscore Return" "zqready" -basedir "$base" -userdir "$work/user" \
        -width 640 -height 360 -autoquit 30 +wait +wait +menu_mods +echo zqready
    has "Switching to go_up..." "$work/mods.log"
    if grep -q "^Switching to go-up" "$work/mods.log"; then fail "the filter lost its Shift" "$work/mods.log"; fi
    rm -rf "$base/go_up" "$base/go-up"

    for demo in my_run my-run; do
        "$zorva" -basedir "$base" -userdir "$work/user" -headless -width 64 -height 48 -fixedstep 8 \
            -autoquit 5 +map start +record "$demo" "+delay 2 stop" >"$work/record.log" 2>&1 ||
            fail "the recording failed" "$work/record.log"
    done
    [ -f "$user/my_run.dem" ] && [ -f "$user/my-run.dem" ] || fail "the demos were not recorded" "$work/record.log"
    printf 'unbindall\n' >"$user/config.cfg"
    windowed "$work/demos.log" "M y underscore Return" "zqready" -basedir "$base" -userdir "$work/user" \
        -width 640 -height 360 -autoquit 30 +wait +wait +menu_demos +echo zqready
    has "Playing demo from my_run.dem" "$work/demos.log"
    if grep -q "^Playing demo from my-run" "$work/demos.log"; then fail "the filter lost its Shift" "$work/demos.log"; fi
fi

if want paste; then
    # Player Setup is the Multiplayer page's third row; its first row is the name. Escape three times
    # closes the menus, and h opens the HUD editor on the health element's X offset (the elements, the
    # three action rows, then health's options, X the eighth), where the paste goes and Enter keeps it.
    cat >"$user/config.cfg" <<EOF2
unbindall
bind "h" "menu_hudedit; wait; menu_keys downarrow enter downarrow downarrow downarrow downarrow downarrow downarrow downarrow enter"
EOF2
    windowed "$work/paste.log" "Control_L+a Control_L+c Escape Escape Escape h Control_L+v Return" "zqready" \
        -basedir "$base" -userdir "$work/user" -width 640 -height 360 -autoquit 30 +map start $waits \
        '+hud_layout "health@bl fps@tr"' +_cl_name 40 +menu_main \
        "+menu_keys downarrow enter downarrow downarrow enter" $waits +echo zqready
    grep -q 'hud_layout "health@bl,x40' "$user/config.cfg" ||
        fail "the pasted offset is not in the layout: $(grep hud_layout "$user/config.cfg")" "$work/paste.log"
fi

if want addons; then
    # The pointer rests on the add-on list (its third row, the Stickybomb Launcher) while Right takes
    # the keys to the description: Page Down still scrolls the list it is over, which keeps the selection
    # among the eight shown (the Gel Sprayer first), and Space on the list toggles that one.
    printf 'unbindall\n' >"$user/config.cfg"
    windowed "$work/addons.log" "move:100,100 Right Next Left space" "zqready" -basedir "$base" \
        -userdir "$work/user" -width 640 -height 360 -autoquit 20 +wait +wait "+menu_options addons" \
        +echo zqready
    grep -q '^addon_gel "1"' "$user/config.cfg" ||
        fail "Page Down over the add-on list did not scroll it: $(grep -E 'addon_(gel|sticky) ' "$user/config.cfg")" \
            "$work/addons.log"
fi

echo ok
