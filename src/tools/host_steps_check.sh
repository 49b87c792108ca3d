#!/bin/sh
# The host's steps as a person meets them, in the built program on the sample folder:
#   - the start-up line and a bug report name the graphics device and its driver, as the Vulkan driver
#     itself names them (vulkaninfo, when it is there);
#   - a player of the program's own dedicated server, on its flooded map, sees the view warp under water
#     (the client's own map says where the water is): the picture with the warp differs from the one
#     without it.
# The steps run side by side, each view of the flooded map against a dedicated server of its own (a second
# player in the same room could make the two pictures differ by itself); most of each run is waiting.
# Usage: host_steps_check.sh <zorva> <game folder>
# The shared set-up: the arguments, $work, $waits and shot_run.
. "$(dirname "$0")/program_check_common.sh"

trap 'for f in "$work"/*.pid; do [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null; done
      wait; rm -rf "$work"' EXIT

# Prints the failure and the logs named after it, and ends the step.
fail() {
    echo "host steps check: $1"
    shift
    for log in "$@"; do [ -f "$log" ] && cat "$log"; done
    exit 1
}

# The graphics device: the start-up line, then the bug report's gpu field, the same text.
device_step() {
    "$zorva" -basedir "$game" -userdir "$work/user" -headless -width 64 -height 48 -fixedstep 8 -autoquit 3 \
        +map start $waits "+bugreport \"device\"" $waits >"$work/run.log" 2>&1 ||
        fail "the program failed" "$work/run.log"
    line=$(grep '^renderer: Vulkan, headless, ' "$work/run.log" | head -n 1)
    [ -n "$line" ] || fail "no renderer line at start-up" "$work/run.log"
    device=${line#renderer: Vulkan, headless, }
    [ -n "$device" ] || fail "the renderer line names no device" "$work/run.log"
    if command -v vulkaninfo >/dev/null 2>&1; then
        vulkaninfo --summary >"$work/vulkaninfo.txt" 2>/dev/null || true
        name=$(sed -n 's/^[[:space:]]*deviceName[[:space:]]*= //p' "$work/vulkaninfo.txt" | head -n 1)
        driver=$(sed -n 's/^[[:space:]]*driverName[[:space:]]*= //p' "$work/vulkaninfo.txt" | head -n 1)
        case "$device" in "$name"*) ;; *) fail "the start-up line names \"$device\", the driver \"$name\"" ;; esac
        case "$device" in *"(driver $driver"*) ;; *) fail "the start-up line does not name the driver $driver" ;; esac
    fi
    report=$(find "$work/user" -name report.json | head -n 1)
    [ -n "$report" ] || fail "no bug report written" "$work/run.log"
    gpu=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["gpu"])' "$report")
    [ "$gpu" = "$device" ] || fail "the bug report names \"$gpu\", the start-up line \"$device\""
}

# One view of the flooded map in a remote game, with the screen warp at <warp>, from a dedicated server on
# <port>. The server lasts the step on a loaded machine; the client starts once it listens.
# Usage: warp_step <warp> <port>
warp_step() {
    "$zorva" -basedir "$game" -userdir "$work/server$1" -dedicated -port "$2" -autoquit 120 +map pool \
        >"$work/server$1.log" 2>&1 &
    echo $! >"$work/server$1.pid"
    for _ in $(seq 1 400); do
        grep -q "UDP listening on port $2" "$work/server$1.log" 2>/dev/null && break
        sleep 0.05
    done
    # A headless clock goes by one step a frame: steps of 1/20 s, near what a frame takes under the
    # sanitizers, keep the client's delays near the server's real time (at the default 1/72 s its 14 s
    # took over half a minute of frames), and it quits once the picture is taken.
    shot_run "warp$1" -headless -width 160 -height 100 -fixedstep 20 -autoquit 14 +r_waterwarp "$1" \
        +r_enhancedwater 0 +con_notifytime 0 +crosshair 0 "+connect 127.0.0.1:$2" "+delay 8 screenshot" \
        "+delay 9 quit"
    grep -q "^Connection accepted by [0-9.]*:$2\$" "$work/warp$1.log" ||
        fail "the client did not join the server" "$work/server$1.log" "$work/warp$1.log"
    # Its work done, the server makes room for the other steps.
    kill "$(cat "$work/server$1.pid")" 2>/dev/null || true
    rm -f "$work/server$1.pid"
}

# Two free ports at once, so the servers never pick the same one.
ports=$(python3 -c 'import socket
socks = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(2)]
for s in socks: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))')
port0=${ports% *}
port2=${ports#* }

(device_step) >"$work/device.out" 2>&1 &
device=$!
(warp_step 0 "$port0") >"$work/warp0.out" 2>&1 &
warp0=$!
(warp_step 2 "$port2") >"$work/warp2.out" 2>&1 &
warp2=$!
failed=0
for step in device warp0 warp2; do
    eval "pid=\$$step"
    if ! wait "$pid"; then
        cat "$work/$step.out"
        failed=1
    fi
done
[ "$failed" = 0 ] || exit 1
if cmp -s "$work/warp0.rgb" "$work/warp2.rgb"; then
    cat "$work/warp2.log"
    fail "the view under water looks the same with the warp on"
fi
echo ok
