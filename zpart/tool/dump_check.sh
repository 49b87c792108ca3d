#!/bin/sh
# zpart_tool dump on a game folder made here: a user's config beside the built-in enhanced set.
set -eu
tool="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/kx1/particles"
printf 'r_part mine\n{\ntexture flame\ncount 3\nassoc TE_GUNSHOT\n}\nfrob\nr_partredirect a mine\n' > "$work/kx1/particles/mine.cfg"
out=$("$tool" dump "$work/kx1" mine vem_enhanced missing)
fail() { echo "zpart_tool dump: $1"; echo "$out"; exit 1; }
echo "$out" | grep -qx 'effect mine.mine state=2' || fail "no definition of mine"
echo "$out" | grep -qx '  count 3 rand=0 extra=0 step=0' || fail "wrong count"
echo "$out" | grep -qx 'effect vem_enhanced.TE_GUNSHOT state=2' || fail "built-in set not loaded"
echo "$out" | grep -qx 'redirect a -> mine' || fail "no redirect"
echo "$out" | grep -qx 'message: Unknown particle command frob"' || fail "no message for frob"
echo "$out" | grep -qx "message: Warning: Couldn't find particle description missing" || fail "no missing warning"
[ "$(echo "$out" | grep -c '^effect vem_enhanced\..* state=2$')" = 33 ] || fail "not 33 built-in blocks"
if "$tool" dump 2>/dev/null; then fail "usage accepted"; fi
if "$tool" dump "$work/nothere" 2>/dev/null; then fail "missing folder accepted"; fi
echo ok
