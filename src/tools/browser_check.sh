#!/bin/sh
# The server browser as a person uses it: a dedicated server of the built program runs on a loopback UDP
# port; a second copy opens Join Game, then the server browser, whose LAN search finds the server, and
# Enter on the found row joins it and keeps it as a recent server with the name and map the search found.
# A recent server made a favourite keeps what the browser lists of it.
# Usage: browser_check.sh <zorva> <game folder>
set -eu
zorva=$1
game=$2
work=$(mktemp -d)
server=
trap 'if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
      rm -rf "$work"' EXIT

fail() {
    echo "browser check: $1"
    echo "--- server"
    cat "$work/server.log"
    echo "--- client"
    cat "$work/client.log"
    exit 1
}

if command -v python3 >/dev/null 2>&1; then
    port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
else
    port=$((20000 + $$ % 20000))
fi
: >"$work/client.log"
"$zorva" -basedir "$game" -userdir "$work/server" -dedicated -port "$port" -autoquit 60 \
    +hostname "Browser box" +map start >"$work/server.log" 2>&1 &
server=$!
# The client starts once the server listens, however long a loaded machine makes that take.
for _ in $(seq 1 400); do
    grep -q "UDP listening on port $port" "$work/server.log" 2>/dev/null && break
    sleep 0.05
done

# Row 2 of Join Game is the server browser; the search runs, then Enter joins the selected server. A
# headless client's clock goes by one step a frame: at the default 1/72 s its 8 s took half a minute of
# frames under the sanitizers. Steps of 1/20 s, near what a frame takes there, keep its delays near the
# server's real time.
"$zorva" -basedir "$game" -userdir "$work/client" -headless -width 320 -height 200 -port "$port" \
    -fixedstep 20 -autoquit 8 \
    "+menu_multiplayer join" "+menu_keys downarrow downarrow enter" "+delay 4 menu_keys enter" \
    "+delay 7 status" >"$work/client.log" 2>&1 || fail "the client failed"
# The broadcast may reach the server on every interface of the machine, loopback among them.
grep -q "slist: [1-9][0-9]* server(s) found" "$work/client.log" || fail "the search did not find the server"
grep -q "^Browser box .* [0-9.]*:$port\$" "$work/client.log" || fail "the found server is not listed"
grep -q "^Connection accepted by [0-9.]*:$port\$" "$work/client.log" || fail "Enter did not join the server"
# The joined server is kept as recent with what the browser found of it: its name and map.
tab=$(printf '\t')
servers="$work/client/zorva-source-port/servers.txt"
grep -q "^rec${tab}[0-9.]*:$port${tab}NZ${tab}kx1${tab}DM${tab}Browser box${tab}start\$" "$servers" ||
    fail "the recent server lacks the browser's name and map: $(cat "$servers" 2>&1)"

# A recent server that no search has found is still listed on the Internet tab; making it a favourite
# there (its "*" key runs server_fav) keeps the name, game type and map the browser shows for it.
fav="$work/fav/zorva-source-port"
mkdir -p "$fav"
printf 'rec\t10.0.0.9:26000\tNZ\tkx1\tCOOP\tOld haunt\te1m3\n' >"$fav/servers.txt"
"$zorva" -basedir "$game" -userdir "$work/fav" -headless -width 320 -height 200 -fixedstep 20 -autoquit 2 \
    "+server_fav 10.0.0.9:26000" >"$work/client.log" 2>&1 || fail "the favourite run failed"
grep -q "^fav${tab}10.0.0.9:26000${tab}NZ${tab}kx1${tab}COOP${tab}Old haunt${tab}e1m3\$" "$fav/servers.txt" ||
    fail "the favourite lost what the browser knew of the server: $(cat "$fav/servers.txt" 2>&1)"
echo ok
