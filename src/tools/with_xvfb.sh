#!/bin/sh
# Runs a command under a virtual X server of its own and exits with the command's status.
# Usage: with_xvfb.sh [-a] [-s "server arguments"] command [arguments...]
# The server chooses a free display itself (-displayfd), so tests started at the same moment never
# race for one display number or end up sharing one, as `xvfb-run -a` can under a parallel ctest (the
# loser's windows then land on, and vanish with, the other test's server). -a is taken and ignored, so
# callers written for xvfb-run keep working.
set -u
server_args="-screen 0 1024x768x24"
while [ $# -gt 0 ]; do
    case $1 in
        -a) shift ;;
        -s) server_args=$2; shift 2 ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: with_xvfb.sh [-a] [-s args] command..." >&2; exit 2; }

dir=$(mktemp -d) || exit 2
# shellcheck disable=SC2086 # the server arguments are words
# -noreset: a server resets when its last client leaves, and a client connecting during the reset is
# refused, so a test program that closes its display and opens it again for its next test could fail.
Xvfb -displayfd 3 -nolisten tcp -noreset $server_args 3>"$dir/display" 2>"$dir/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT INT TERM

# The server writes its display number once it accepts connections; a busy machine may take a while.
tries=0
until [ -s "$dir/display" ] && grep -q '^[0-9][0-9]*$' "$dir/display"; do
    if ! kill -0 "$server" 2>/dev/null || [ $tries -ge 300 ]; then
        echo "with_xvfb.sh: the X server did not start:" >&2
        cat "$dir/server.log" >&2
        exit 2
    fi
    sleep 0.1
    tries=$((tries + 1))
done

DISPLAY=:$(cat "$dir/display") "$@"
status=$?
exit $status
