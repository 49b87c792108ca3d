#!/bin/sh
# The host's steps as a person meets them, in the built program on the sample folder:
#   - the start-up line and a bug report name the graphics device and its driver, as the Vulkan driver
#     itself names them (vulkaninfo, when it is there);
#   - a player of the program's own dedicated server, on its flooded map, sees the view warp under water
#     (the client's own map says where the water is): the picture with the warp differs from the one
#     without it.
# Usage: host_steps_check.sh <zorva> <game folder>
# The shared set-up: the arguments, $work, $waits and shot_run.
. "$(dirname "$0")/program_check_common.sh"

server=
trap 'if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
      rm -rf "$work"' EXIT

fail() {
    echo "host steps check: $1"
    [ -f "$work/run.log" ] && cat "$work/run.log"
    exit 1
}

# The graphics device: the start-up line, then the bug report's gpu field, the same text.
"$zorva" -basedir "$game" -userdir "$work/user" -headless -width 64 -height 48 -fixedstep 8 -autoquit 3 \
    +map start $waits "+bugreport \"device\"" $waits >"$work/run.log" 2>&1 || fail "the program failed"
line=$(grep '^renderer: Vulkan, headless, ' "$work/run.log" | head -n 1)
[ -n "$line" ] || fail "no renderer line at start-up"
device=${line#renderer: Vulkan, headless, }
[ -n "$device" ] || fail "the renderer line names no device"
if command -v vulkaninfo >/dev/null 2>&1; then
    vulkaninfo --summary >"$work/vulkaninfo.txt" 2>/dev/null || true
    name=$(sed -n 's/^[[:space:]]*deviceName[[:space:]]*= //p' "$work/vulkaninfo.txt" | head -n 1)
    driver=$(sed -n 's/^[[:space:]]*driverName[[:space:]]*= //p' "$work/vulkaninfo.txt" | head -n 1)
    case "$device" in "$name"*) ;; *) fail "the start-up line names \"$device\", the driver \"$name\"" ;; esac
    case "$device" in *"(driver $driver"*) ;; *) fail "the start-up line does not name the driver $driver" ;; esac
fi
report=$(find "$work/user" -name report.json | head -n 1)
[ -n "$report" ] || fail "no bug report written"
gpu=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["gpu"])' "$report")
[ "$gpu" = "$device" ] || fail "the bug report names \"$gpu\", the start-up line \"$device\""

# The underwater warp in a remote game: the same view of the flooded map with the screen warp on and off.
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The server lasts the whole check on a loaded machine (the trap ends it); the clients start once it listens.
"$zorva" -basedir "$game" -userdir "$work/server" -dedicated -port "$port" -autoquit 120 +map pool \
    >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 1 400); do
    grep -q "UDP listening on port $port" "$work/server.log" 2>/dev/null && break
    sleep 0.05
done
for warp in 0 2; do
    shot_run "warp$warp" -headless -width 160 -height 100 -autoquit 14 +r_waterwarp "$warp" \
        +r_enhancedwater 0 +con_notifytime 0 +crosshair 0 "+connect 127.0.0.1:$port" "+delay 8 screenshot"
    grep -q "^Connection accepted by [0-9.]*:$port\$" "$work/warp$warp.log" ||
        { cat "$work/server.log"; cat "$work/warp$warp.log"; fail "the client did not join the server"; }
done
if cmp -s "$work/warp0.rgb" "$work/warp2.rgb"; then
    cat "$work/warp2.log"
    fail "the view under water looks the same with the warp on"
fi
echo ok
