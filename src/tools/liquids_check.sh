#!/bin/sh
# Liquid alphas through the built program, headless on the sample level with a teleporter slab and a lava
# slab side by side before the far wall: with translucent water (r_enhancedwater 1, r_watertranslucency 1,
# r_wateralpha 0.5) and r_telealpha and r_lavaalpha at their default 0 (not translucent), both slabs are
# drawn at the water's blend: the same picture as with their own alphas set to 0.5, and not the opaque
# one that r_wateralpha 1 gives.
# Usage: liquids_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

level="-headless -width 64 -height 48 -fixedstep 8 -autoquit 2 +con_notifytime 0 +viewsize 120"
level="$level +r_enhancedwater 1 +r_watertranslucency 1 +r_teleportwindows 0"
# shellcheck disable=SC2086
shot_run fallback $level +r_wateralpha 0.5 +map slabs $waits +screenshot
# shellcheck disable=SC2086
shot_run own $level +r_wateralpha 0.5 +r_telealpha 0.5 +r_lavaalpha 0.5 +map slabs $waits +screenshot
# shellcheck disable=SC2086
shot_run opaque $level +r_wateralpha 1 +map slabs $waits +screenshot

# The teleporter's slab on the left of the view, the lava's on the right, both mid-height.
for slab in "teleporter 16 28" "lava 36 48"; do
    # shellcheck disable=SC2086
    set -- $slab
    fallback=$(region_mean "$work/fallback.rgb" 64 "$2" "$3" 16 30)
    own=$(region_mean "$work/own.rgb" 64 "$2" "$3" 16 30)
    opaque=$(region_mean "$work/opaque.rgb" 64 "$2" "$3" 16 30)
    if [ "$fallback" -ne "$own" ] || [ "$fallback" -eq "$opaque" ]; then
        echo "the $1 slab: mean $fallback at the default alpha, $own at its own 0.5, $opaque opaque"
        cat "$work/fallback.log"
        exit 1
    fi
done
echo ok
