#!/bin/sh
# The built program as a player connects with it: headless, "+connect" to a fake server on loopback UDP.
# The connection is accepted, the server's print and stuffed command line arrive, the client says goodbye
# when it quits, and the server is in the user's servers.txt as a recent server.
# Then against the built program's own dedicated server: the sign-on goes through its stages (the server
# renames the player at the second), the player's moves arrive, and `disconnect` frees its slot.
# Usage: client_check.sh <zorva> <zorva_client_check> <game folder>
set -eu
zorva=$1
check=$2
game=$3
work=$(mktemp -d)
server=
trap 'if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
      rm -rf "$work"' EXIT

"$check" "$work/port" 60 >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 1 200); do
    [ -s "$work/port" ] && break
    sleep 0.05
done
port=$(cat "$work/port")

"$zorva" -basedir "$game" -userdir "$work/user" -headless -realtime -width 320 -height 200 -autoquit 3 \
    +connect "127.0.0.1:$port" >"$work/client.log" 2>&1 || { cat "$work/client.log"; exit 1; }

fail() {
    echo "client check: $1"
    echo "--- client"; cat "$work/client.log"
    echo "--- server"; cat "$work/server.log"
    exit 1
}
grep -q "Connecting to 127.0.0.1:$port..." "$work/client.log" || fail "no connecting line"
grep -q "Connection accepted by 127.0.0.1:$port" "$work/client.log" || fail "not accepted"
grep -q "hello from the fake server" "$work/client.log" || fail "the print did not arrive"
grep -q "^stuffed line arrived" "$work/client.log" || fail "the stuffed line did not run"
wait "$server" || fail "the fake server heard no goodbye"
server=
printf 'rec\t127.0.0.1:%s\tNZ\tkx1\tDM\t127.0.0.1:%s\t\n' "$port" "$port" >"$work/want"
saved=$(find "$work/user" -name servers.txt | head -n 1)
[ -n "$saved" ] || fail "no servers.txt written"
cmp -s "$work/want" "$saved" || fail "servers.txt: $(cat "$saved")"

# The real dedicated server on the sample map; the client runs on the real clock.
port=$("$check" --free-port)
"$zorva" -basedir "$game" -userdir "$work/server-user" -dedicated 4 -port "$port" -autoquit 60 +map start \
    >"$work/dedicated.log" 2>&1 &
server=$!
for _ in $(seq 1 400); do
    grep -q "UDP listening on port $port" "$work/dedicated.log" 2>/dev/null && break
    sleep 0.05
done
# The player asks for the server's status once signed on, leaves, comes back from a new socket and asks
# again: its moves have reached the server (a ping is measured only from moves, which go only after the
# last sign-on stage), and the slot it left is free again (one player, not two).
"$zorva" -basedir "$game" -userdir "$work/user2" -headless -realtime -width 320 -height 200 -autoquit 9 \
    +connect "127.0.0.1:$port" +delay 3 "cmd status" +delay 4 disconnect \
    +delay 5 "connect 127.0.0.1:$port" +delay 8 "cmd status" >"$work/client2.log" 2>&1 || {
    cat "$work/client2.log"; exit 1; }
fail2() {
    echo "client check: $1"
    echo "--- client"; cat "$work/client2.log"
    echo "--- dedicated server"; cat "$work/dedicated.log"
    exit 1
}
grep -q "Connection accepted by 127.0.0.1:$port" "$work/client2.log" || fail2 "the dedicated server did not accept"
grep -q "unconnected renamed to player" "$work/dedicated.log" || fail2 "the sign-on stopped early"
[ "$(grep -c "Connection accepted by 127.0.0.1:$port" "$work/client2.log")" -eq 2 ] || fail2 "no second connection"
[ "$(grep -c "^players: 1 active" "$work/client2.log")" -eq 2 ] || fail2 "the slot was not freed"
grep -Eq "^#1 +player +[0-9]+ +[0-9]+ ms" "$work/client2.log" || fail2 "no moves reached the server"
echo ok
