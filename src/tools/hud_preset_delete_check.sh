#!/bin/sh
# A HUD preset the disk will not let go, deleted from the HUD editor of the built program: the preset
# leaves the editor's list, and the console says the file could not be deleted (not that it could not be
# written). The preset folder is made undeletable for the run: read-only for an ordinary user, immutable
# for the superuser, whom permissions do not stop; a disk that allows neither skips the check.
# Usage: hud_preset_delete_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

folder="$work/user/zorva-source-port/hud_presets"
mkdir -p "$folder"
printf 'health@bl,x40 fps@tr\n' >"$folder/Mine.hud"
held=
if [ "$(id -u)" -ne 0 ]; then
    chmod 555 "$folder" && held="chmod"
elif command -v chattr >/dev/null 2>&1 && chattr +i "$folder" 2>/dev/null; then
    held="chattr"
fi
release() {
    case "$held" in
    chmod) chmod 755 "$folder" ;;
    chattr) chattr -i "$folder" ;;
    esac
    rm -rf "$work"
}
trap release EXIT
[ -n "$held" ] || { echo "hud preset delete check skipped: this disk lets every file be deleted"; exit 77; }

fail() {
    echo "hud preset delete check: $1"
    cat "$work/run.log"
    exit 1
}

# Rows: the five elements, then the action rows; the first Down selects an element, six more reach the
# second action row, whose first button opens the Presets popup. There, two Downs pass the built-in
# presets to the user's; DEL arms its deletion and DEL again deletes it.
# shellcheck disable=SC2086
"$zorva" -headless -basedir "$game" -userdir "$work/user" -width 640 -height 360 -fixedstep 8 -autoquit 4 \
    +map start $waits '+hud_layout "health@bl fps@tr"' $waits +menu_hudedit $waits \
    "+menu_keys downarrow downarrow downarrow downarrow downarrow downarrow downarrow enter" +wait \
    "+menu_keys downarrow downarrow del" +wait "+menu_keys del" $waits +quit >"$work/run.log" 2>&1 ||
    fail "the program failed"
grep -q "couldn't delete HUD preset: .*Mine\.hud" "$work/run.log" ||
    fail "the refused deletion is not reported as a deletion"
if grep -q "couldn't write .*Mine\.hud" "$work/run.log"; then fail "the refused deletion is reported as a write"; fi
[ -f "$folder/Mine.hud" ] || fail "the file went after all"
echo "hud preset delete check passed"
