#!/bin/sh
# Runs the built program as a dedicated server and signs a remote player on to it over loopback UDP. The
# game folder is copied below a folder named Zörva, the server's host name comes from a +command beyond
# ASCII, and the Vulkan loader is pointed at no driver at all: a dedicated server needs no GPU, no window
# and no sound device.
# Usage: dedicated_check.sh <zorva> <zorva_dedicated_check> <game folder> [runner...]
#   runner: what starts the two programs when they are Windows programs (Wine); the paths they are given
#   then carry the drive letter under which Wine shows the root folder.
set -eu
zorva=$1
check=$2
game=$3
shift 3
work=$(mktemp -d)
server=
trap 'if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
      rm -rf "$work"' EXIT

if [ $# -gt 0 ]; then
    # Wine reads the arguments in the locale's character set: UTF-8 here, whatever the caller set.
    LC_ALL=C.UTF-8
    export LC_ALL
    drive=Z:
else
    drive=
fi

root="$work/Zörva"
mkdir -p "$root"
cp -R "$game" "$root/game"
name="Zörva"

# A loopback UDP port that is free now; under Wine without starting one more program when python3 is here.
if [ $# -gt 0 ] && command -v python3 >/dev/null 2>&1; then
    port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
else
    port=$("$@" "$check" --free-port | tr -d '\r')
fi

: >"$work/no-driver.json"
VK_ICD_FILENAMES="$work/no-driver.json" VK_DRIVER_FILES="$work/no-driver.json" \
    "$@" "$zorva" -basedir "$drive$root/game" -userdir "$drive$root/user" -dedicated -port "$port" \
    -autoquit 120 +hostname "$name" +map start >"$work/server.log" 2>&1 &
server=$!
if "$@" "$check" "$port" start 60 "$name"; then
    echo ok
else
    cat "$work/server.log"
    exit 1
fi
