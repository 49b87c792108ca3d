#!/bin/sh
# Runs the built program as a dedicated server on the sample folder and signs a remote player on to it
# over loopback UDP. Usage: dedicated_check.sh <zorva> <zorva_dedicated_check> <game folder>
set -eu
zorva=$1
check=$2
game=$3
work=$(mktemp -d)
port=$("$check" --free-port)
"$zorva" -basedir "$game" -userdir "$work/user" -dedicated -port "$port" +map start >"$work/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
if "$check" "$port" start 20; then
    echo ok
else
    cat "$work/server.log"
    exit 1
fi
