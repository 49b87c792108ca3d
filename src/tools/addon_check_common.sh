# The runs the add-on weapon checks share, sourced by each of them after program_check_common.sh (never
# run on its own). Each check sets $check (its name in messages) and may set $map (the level, "start" when
# not set); it leaves:
#   fail                  the message and the last run's log ($log), then the end of the check
#   shot, shots           one run of the level with the add-ons on and a screenshot; several side by side
#   differ, changed       how many pixels of a rectangle differ between two shots; more than a few
addons="+custom_enable 1 +addon_railgun 1 +addon_sticky 1 +addon_boomerang 1 +addon_gel 1 +addon_cable 1"

fail() {
    echo "$check: $1"
    if [ -f "${log:-}" ]; then cat "$log"; fi
    exit 1
}

# shot <name> <players> <acts...>: the level with the add-ons on, the weapons and their ammunition given,
# then the acts, one a frame (each "-" is a frame without one), then a screenshot: its RGB bytes are left
# in $work/<name>.rgb and the run's log in $work/<name>.log. Every run has the same frames, so two shots
# differ only by their acts.
shot() {
    name=$1
    players=$2
    shift 2
    acts=""
    for a in "$@"; do
        if [ "$a" = "-" ]; then acts="$acts +wait"; else acts="$acts +$a +wait"; fi
    done
    rm -rf "$work/user-$name"
    log="$work/$name.log"
    # shellcheck disable=SC2086
    "$zorva" -basedir "$game" -userdir "$work/user-$name" -headless -width 320 -height 200 -fixedstep 8 \
        -autoquit 10 +maxplayers "$players" +deathmatch 0 +viewsize 120 +crosshair 0 $addons \
        +map "${map:-start}" $waits +cl_splitscreen "$players" $waits $waits +give 8 +give c 50 +give r 20 \
        +wait $acts +screenshot +wait +wait +quit >"$work/$name.log" 2>&1 || fail "the program failed ($name)"
    grep -q "is not available yet" "$log" && fail "a stand-in answered ($name)"
    png=$(find "$work/user-$name" -name 'krask0000.png' | head -n 1)
    [ -n "$png" ] || fail "no screenshot written ($name)"
    pixels "$png" >"$work/$name.rgb"
    rm -rf "$work/user-$name"
}

# shots "<shot arguments>" ...: the shots side by side, each its own run (the arguments of one shot as one
# word, split at blanks: an act with a blank of its own is quoted with single quotes inside it); a failed
# run fails the check once all have ended.
shots() {
    pids=""
    for s in "$@"; do
        # shellcheck disable=SC2086
        eval "shot $s" >"$work/shot-${s%% *}.out" 2>&1 &
        pids="$pids $!"
    done
    failed=""
    for p in $pids; do wait "$p" || failed=1; done
    if [ -n "$failed" ]; then
        cat "$work"/shot-*.out
        exit 1
    fi
}

# differ <a> <b> <x0> <y0> <x1> <y1>: how many pixels of the rectangle differ between two shots.
differ() {
    python3 - "$work/$1.rgb" "$work/$2.rgb" "$3" "$4" "$5" "$6" <<'PY'
import sys
a, b = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
x0, y0, x1, y1 = (int(v) for v in sys.argv[3:7])
n = 0
for y in range(y0, y1):
    for x in range(x0, x1):
        i = (y * 320 + x) * 3
        if a[i:i + 3] != b[i:i + 3]:
            n += 1
print(n)
PY
}

# More than a few pixels of the rectangle changed (more than the seventh argument, 20 when not given).
changed() {
    n=$(differ "$1" "$2" "$3" "$4" "$5" "$6")
    [ "$n" -gt "${7:-20}" ]
}
