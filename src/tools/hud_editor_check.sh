#!/bin/sh
# The HUD editor as a person uses it: the built program on the sample level, headless, opens the editor,
# selects the health element with the keys, types its X offset, saves the layout as a new preset and quits;
# the preset file and the saved configuration must hold the moved element. A headless run writes no
# configuration, so the run is windowed under a virtual X server when one is given.
# Usage: hud_editor_check.sh <zorva> <game folder> [with_xvfb.sh]
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

fail() {
    echo "hud editor check: $1"
    cat "$work/run.log"
    exit 1
}

# Rows: the five elements, the three action rows, then health's options (X is the eighth). Down selects
# health, Enter opens its options, seven Downs reach X, Enter starts the entry; nine Ups reach the preset
# row, two Rights reach "Save As", whose suggested name "Preset 1" Enter saves.
run() {
    if [ -n "$xvfb" ]; then
        "$xvfb" -a -s "-screen 0 1024x768x24" env SDL_VIDEO_DRIVER=x11 "$zorva" "$@"
    else
        "$zorva" -headless "$@"
    fi
}
# shellcheck disable=SC2086
run -basedir "$game" -userdir "$work/user" -width 640 -height 360 -fixedstep 8 -autoquit 4 \
    +map start $waits '+hud_layout "health@bl fps@tr"' $waits +menu_hudedit $waits +screenshot +wait \
    "+menu_keys downarrow enter downarrow downarrow downarrow downarrow downarrow downarrow downarrow enter" \
    "+menu_text 40" "+menu_keys enter" +wait \
    "+menu_keys uparrow uparrow uparrow uparrow uparrow uparrow uparrow uparrow uparrow rightarrow rightarrow enter" \
    +wait "+menu_keys enter" $waits +hud_layout +hud_preset_name +quit >"$work/run.log" 2>&1 ||
    fail "the program failed"
# The panel's title bar stands at the top right of the 640 x 360 screen (UI scale 1): (392, 8) to (632, 22).
png=$(find "$work/user" -name 'krask0000.png' | head -n 1)
[ -n "$png" ] || fail "no screenshot written"
pixels "$png" >"$work/shot.rgb"
python3 - "$work/shot.rgb" <<'PY' || fail "the editor's panel is not on the screenshot"
import sys
d = open(sys.argv[1], 'rb').read()
r, g, b = d[(12 * 640 + 500) * 3:(12 * 640 + 500) * 3 + 3]  # between the title and the buttons
# The title bar's brown (0.22, 0.15, 0.07 at 0.95 over the panel's near-black).
sys.exit(0 if abs(r - 54) <= 12 and abs(g - 37) <= 12 and abs(b - 18) <= 12 else 1)
PY
preset=$(find "$work/user" -name 'Preset 1.hud' | head -n 1)
[ -n "$preset" ] || fail "no preset file written"
grep -q 'health@bl,x40 fps@tr' "$preset" || fail "the preset does not hold the moved health element: $(cat "$preset")"
grep -q '"hud_preset_name" is "Preset 1"' "$work/run.log" || fail "the saved preset is not the current one"
[ -n "$xvfb" ] || { echo "hud editor check passed (headless: no configuration written)"; exit 0; }
config=$(find "$work/user" -name 'config.cfg' | head -n 1)
[ -n "$config" ] || fail "no config.cfg written"
grep -q 'hud_layout "health@bl,x40' "$config" || fail "config.cfg lacks the edited layout: $(grep hud_ "$config")"
echo "hud editor check passed"
