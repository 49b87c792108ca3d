#!/bin/sh
# The console's Ctrl keys as a player types them in the built program's window under a virtual X server: a
# line run, a second line wiped with Ctrl+U and a third typed in its place and run, then Ctrl+R finding
# the first line again and Enter running it. The program's log (its copy of the console) shows what ran.
# Usage: console_keys_check.sh <zorva> <zorva_userdata_check> <sample game folder> [with_xvfb.sh]
set -eu
zorva=$1
helper=$2
sample=$3
xvfb=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "console keys check: $1"
    [ -n "${2:-}" ] && cat "$2"
    exit 1
}
if [ -z "$xvfb" ]; then
    echo "check: skipped, no X server"
    exit 0
fi
. "$(dirname "$0")/windowed_keys.sh"

base=$work/base
mkdir -p "$base/kx1"
cp "$sample/kx1/pak0.pak" "$base/kx1/pak0.pak"
"$helper" pack "$base/kx1/pak1.pak"
typed() { # the keys that type a text
    echo "$1" | sed 's/ /_/g; s/./& /g; s/_/space/g'
}
keys="grave $(typed 'echo first') Return $(typed 'echo wiped') Control_L+u $(typed 'echo second') Return"
keys="$keys Control_L+r $(typed fir) Return $(typed quit) Return"
windowed "$work/keys.log" "$keys" "zqready" -basedir "$base" -userdir "$work/user" -width 640 -height 360 \
    -autoquit 60 +wait +echo zqready
log=$work/keys.log
[ "$(grep -cx first "$log")" = 2 ] || fail "\"echo first\" did not run twice (typed, then found by Ctrl+R)" "$log"
grep -qx second "$log" || fail "the line typed after Ctrl+U did not run on its own" "$log"
! grep -q wiped "$log" || fail "Ctrl+U left the text before the cursor" "$log"
! grep -q "Unknown command" "$log" || fail "a Ctrl key's letter reached the line" "$log"
echo ok
