#!/bin/sh
# The sample level's door room, headless, each effect against the same run without it (the runs go side by
# side): a stain laid on the sliding wooden door moves with it and shows bright red, where the grey-brown
# room has no pixel whose red exceeds its green and blue by 80; the rain the game program sends
# (impulse 20) falls blue in front of the door, where no wall pixel is bluer than it is red or green; and a
# gunshot into the door (impulse 21) throws wood splinters, hit sparks that are streaks several times
# longer than they are wide.
# Usage: door_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

# One run on the door room with the given commands, its screenshot decoded into $work/<name>.rgb.
door_run() {
    name=$1
    shift
    "$zorva" -basedir "$game" -userdir "$work/$name" -headless -width 320 -height 200 -fixedstep 20 \
        -autoquit 3 +con_notifytime 0 "$@" +map door "+delay 2.2 screenshot door" \
        >"$work/$name.log" 2>&1 || { echo "the $name run failed"; cat "$work/$name.log"; return 1; }
    shot="$work/$name/zorva-source-port/kx1/door.png"
    is_png "$shot" || { echo "no screenshot of the $name run"; cat "$work/$name.log"; return 1; }
    pixels "$shot" >"$work/$name.rgb"
}

# Pixels of a decoded picture whose colour passes an awk test of r, g and b: their count, and the mean
# column of those that do (-1 for none).
count() { od -An -v -tu1 -w3 "$work/$1.rgb" | awk "{ r = \$1; g = \$2; b = \$3 } $2 { n++ } END { print n + 0 }"; }
column() {
    od -An -v -tu1 -w3 "$work/$1.rgb" |
        awk "{ r = \$1; g = \$2; b = \$3 } $2 { n++; x += (NR - 1) % 320 } END { print n ? int(x / n) : -1 }"
}

sparks="+r_enhancedfx 1 +r_enhancedparticles 1 +r_particle_quality 2 +r_impact_fx 4"
pids=""
door_run stain_with "+delay 1 pxf_spawn stain" & pids="$pids $!"
door_run stain_without & pids="$pids $!"
door_run rain_with "+delay 1 impulse 20" & pids="$pids $!"
door_run rain_without & pids="$pids $!"
# shellcheck disable=SC2086
door_run sparks_with $sparks "+delay 1.8 impulse 21" & pids="$pids $!"
# shellcheck disable=SC2086
door_run sparks_without $sparks & pids="$pids $!"
for p in $pids; do wait "$p" || exit 1; done

red='r > g + 80 && r > b + 80'
[ "$(count stain_with "$red")" -gt 40 ] || { echo "no stain on the door"; cat "$work/stain_with.log"; exit 1; }
[ "$(count stain_without "$red")" -lt 5 ] || { echo "red on the door without a stain"; exit 1; }
# Laid in the middle of the view, the stain went left with the door: some 20 units in the second since.
[ "$(column stain_with "$red")" -lt 150 ] || { echo "the stain stayed where it was laid"; exit 1; }
blue='b > r + 80 && b > g + 80'
[ "$(count rain_with "$blue")" -gt 40 ] || { echo "no rain after impulse 20"; cat "$work/rain_with.log"; exit 1; }
[ "$(count rain_without "$blue")" -lt 5 ] || { echo "rain without impulse 20"; exit 1; }

# The sparks are what the two pictures differ in: each patch of changed pixels, and how much longer than
# wide it is (the square root of its two second moments' ratio). A square splinter measures 1.
streaks=$(python3 - "$work/sparks_with.rgb" "$work/sparks_without.rgb" <<'EOF'
import sys
w, h = 320, 200
a, b = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
changed = set()
for i in range(w * h):
    if sum(abs(a[3 * i + k] - b[3 * i + k]) for k in range(3)) > 60:
        changed.add((i % w, i // w))
seen, long_ones = set(), 0
for start in changed:
    if start in seen:
        continue
    seen.add(start)
    patch, stack = [], [start]
    while stack:
        x, y = stack.pop()
        patch.append((x, y))
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                q = (x + dx, y + dy)
                if q in changed and q not in seen:
                    seen.add(q)
                    stack.append(q)
    if len(patch) < 6:
        continue
    n = len(patch)
    mx, my = sum(p[0] for p in patch) / n, sum(p[1] for p in patch) / n
    sxx = sum((p[0] - mx) ** 2 for p in patch) / n
    syy = sum((p[1] - my) ** 2 for p in patch) / n
    sxy = sum((p[0] - mx) * (p[1] - my) for p in patch) / n
    half, root = (sxx + syy) / 2, (((sxx - syy) / 2) ** 2 + sxy * sxy) ** 0.5
    major, minor = half + root, max(half - root, 0.05)
    if (major / minor) ** 0.5 >= 2.5:
        long_ones += 1
print(long_ones)
EOF
)
[ "$streaks" -ge 3 ] || { echo "the gunshot's splinters are no streaks ($streaks long patches)"; cat "$work/sparks_with.log"; exit 1; }
echo ok
