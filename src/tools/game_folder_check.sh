#!/bin/sh
# Files a player adds to a game folder while the program runs, as a person does it: the built program,
# headless on a copy of the sample folder, has loaded its level when a map and a script are copied into
# the folder; `map` then starts the new map and `exec` runs the new script.
# Usage: game_folder_check.sh <zorva> <game folder>
. "$(dirname "$0")/program_check_common.sh"

fail() {
    echo "game folder check: $1"
    cat "$work/run.log"
    exit 1
}
cp -R "$game" "$work/base"
# The new map: the sample's own level, taken out of its pack under another name.
python3 - "$work/base/kx1/pak0.pak" "$work/newroom.bsp" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
offset, length = struct.unpack('<ii', data[4:12])
for at in range(offset, offset + length, 64):
    name = data[at:at + 56].split(b'\0')[0]
    start, size = struct.unpack('<ii', data[at + 56:at + 64])
    if name == b'maps/start.bsp':
        open(sys.argv[2], 'wb').write(data[start:start + size])
        sys.exit(0)
sys.exit(1)
PY
printf 'echo the new script ran\n' >"$work/late.cfg"

# Real time, so that the three seconds of the delay pass on the clock the copy happens on; they start
# once the first level has loaded.
"$zorva" -basedir "$work/base" -userdir "$work/user" -headless -realtime -width 64 -height 48 -autoquit 5 \
    +map start "+delay 3 map newroom" "+delay 3 exec late.cfg" >"$work/run.log" 2>&1 &
pid=$!
tries=0
while ! grep -q "^loaded start in " "$work/run.log" && [ $tries -lt 600 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
mkdir -p "$work/base/kx1/maps"
cp "$work/newroom.bsp" "$work/base/kx1/maps/newroom.bsp"
cp "$work/late.cfg" "$work/base/kx1/late.cfg"
wait $pid || fail "the program failed"

grep -q "^loaded start in " "$work/run.log" || fail "the first level did not load"
grep -q "^loaded newroom in " "$work/run.log" || fail "map did not find the map copied in"
grep -q "^the new script ran$" "$work/run.log" || fail "exec did not find the script copied in"
if grep -q "^Couldn't spawn server\|^couldn't exec" "$work/run.log"; then fail "a file copied in was missing"; fi
echo ok
