#!/bin/sh
# Text that is not the player's may not act through the menus or through keys it bound, as a player
# meets it: a mod's autoexec.cfg, a server's stuffed lines and a recorded demo each try the menu route to
# delete the save s0 and set the ffmpeg program (a setting only the user may change), the menu route to
# switch to another installed mod, and a bound key that saves over s0. The built program, headless on
# the sample game, refuses each, and the saves, the settings and the processes are as before. The bound
# key is pressed in a real window when a virtual X server is at hand.
# Usage: trust_check.sh <zorva> <zorva_client_check> <sample game folder> <zorva_userdata_check> [with_xvfb.sh]
set -eu
zorva=$1
check=$2
game=$3
helper=$4
xvfb=${5:-}
work=$(mktemp -d)
trap 'for f in "$work"/*.pid; do [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null; done
      wait; rm -rf "$work"' EXIT
# The player's folder and the game folder; each step below runs in copies of its own.
users=$work/user
base=$work/base
user=$users/zorva-source-port
waits="+wait +wait +wait +wait +wait +wait"

fail() {
    echo "trust check: $1"
    [ -n "${2:-}" ] && cat "$2"
    ls -la "$user"/* 2>/dev/null || true
    exit 1
}
run() {
    log=$1
    shift
    # The log holds a switched-to copy's lines too, once both have closed the pipe.
    "$zorva" -basedir "$base" -userdir "$users" -headless -width 320 -height 200 "$@" 2>&1 | cat >"$log" || fail "the program failed" "$log"
}

cp -R "$game" "$work/base"
# A start-up script that execs the user's config and autoexec.cfg, as a game's does.
"$helper" pack "$work/base/kx1/pak1.pak"
mkdir -p "$work/base/evil" "$work/base/other/maps"
# What a hostile source sends, in the order a person would press it: the ffmpeg row of the video
# recording page, then the first save of the load page deleted, then the other mod's levels started.
cat >"$work/attack.cfg" <<'EOF'
menu_options video
menu_keys uparrow
menu_text evil
menu_keys enter
menu_load
menu_keys del y
menu_mods "other"
menu_keys enter
bind w "save s0"
EOF

# The player's own save, in the base game and the same one in the mod.
run "$work/save.log" -fixedstep 8 -autoquit 3 +map start $waits +save s0
mkdir -p "$user/evil"
cp "$user/kx1/s0.sav" "$user/evil/s0.sav"
for g in kx1 evil; do
    [ -f "$user/$g/s0.sav" ] || fail "no save s0 in $g to guard" "$work/save.log"
    cp "$user/$g/s0.sav" "$work/$g.s0"
done
cp "$work/attack.cfg" "$work/base/evil/autoexec.cfg"

# Nothing changed for the player: the save, the user-only setting, no second copy of the program.
unchanged() {
    g=$1
    log=$2
    from=$3
    grep -qF "\"menu_keys\" is not allowed from $from" "$log" || fail "the menu keys from $from were not refused" "$log"
    grep -qF "\"menu_text\" is not allowed from $from" "$log" || fail "the menu text from $from was not refused" "$log"
    cmp -s "$user/$g/s0.sav" "$work/$g.s0" || fail "$from changed or deleted the save s0" "$log"
    if grep -q "capture_ffmpeg.*evil" "$user/$g/config.cfg" 2>/dev/null; then fail "$from set capture_ffmpeg" "$log"; fi
    if grep -q "^Switching to" "$log"; then fail "$from started another copy of the program" "$log"; fi
    [ "$(grep -c "^renderer: Vulkan, headless" "$log")" = 1 ] || fail "$from started another copy" "$log"
}

# Each source's step in a copy of the player's folder, so that the steps run side by side; the key step
# also in a copy of the game folder, as it gives the mod another autoexec.cfg.
# Usage: own_folders <step> [game]
own_folders() {
    users=$work/user-$1
    user=$users/zorva-source-port
    cp -R "$work/user" "$users"
    if [ -n "${2:-}" ]; then
        base=$work/base-$1
        cp -R "$work/base" "$base"
    fi
}

# A mod's autoexec.cfg.
mod_step() {
    own_folders mod
    run "$work/mod.log" -fixedstep 8 -game evil -autoquit 3
    unchanged evil "$work/mod.log" "game content"
}

# A server's stuffed lines, through the real connection on loopback.
server_step() {
    own_folders server
    "$check" "$work/port" 60 "$work/attack.cfg" >"$work/server.log" 2>&1 &
    server=$!
    echo "$server" >"$work/server.pid"
    for _ in $(seq 1 200); do
        [ -s "$work/port" ] && break
        sleep 0.05
    done
    run "$work/server_run.log" -realtime -autoquit 4 +connect "127.0.0.1:$(cat "$work/port")"
    grep -q "hello from the fake server" "$work/server_run.log" || fail "the server's message did not arrive" "$work/server_run.log"
    wait "$server" || true
    rm -f "$work/server.pid"
    unchanged kx1 "$work/server_run.log" server
}

# A recorded demo that carries the same lines.
demo_step() {
    own_folders demo
    "$check" --demo "$user/kx1/attack.dem" "$work/attack.cfg" || fail "no demo written"
    run "$work/demo.log" -fixedstep 8 -autoquit 4 +playdemo attack
    grep -q "^Playing demo from attack\.dem\.$" "$work/demo.log" || fail "the demo did not play" "$work/demo.log"
    unchanged kx1 "$work/demo.log" demo
}

# The mod's bound key, pressed by the player in a running level: it may not save over s0.
key_step() {
    own_folders key game
    . "$(dirname "$0")/windowed_keys.sh"
    # The player's own configuration, so that no first-start menu takes the keys, and the mod's binding
    # alone (its menu lines above leave a page up, which would take the key).
    echo 'sensitivity "0"' >"$user/evil/config.cfg"
    grep '^bind' "$work/attack.cfg" >"$base/evil/autoexec.cfg"
    windowed "$work/key.log" "w w" "loaded start in" -basedir "$base" -userdir "$users" \
        -game evil -width 640 -height 360 -autoquit 10 +map start
    grep -qF "\"save\" is not allowed from a key the game bound" "$work/key.log" ||
        fail "the bound key's save was not refused" "$work/key.log"
    cmp -s "$user/evil/s0.sav" "$work/evil.s0" || fail "the bound key saved over s0" "$work/key.log"
}

steps="mod server demo"
# The bound key is pressed in a real window when a virtual X server is at hand.
[ -z "$xvfb" ] || steps="$steps key"
for step in $steps; do
    ("${step}_step") >"$work/$step.out" 2>&1 &
    echo $! >"$work/$step.step"
done
failed=0
for step in $steps; do
    if ! wait "$(cat "$work/$step.step")"; then
        cat "$work/$step.out"
        failed=1
    fi
done
[ "$failed" = 0 ] || exit 1
echo ok
