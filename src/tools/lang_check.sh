#!/bin/sh
# The program's own texts in the player's language. A player whose configuration says `language` french,
# german, japanese, schinese, arabic or hindi sees the main menu, the options root, the help page and the
# HUD editor with the translated texts: each screen differs from the English one, headless with the
# Vulkan validation layer on (the sample game's start-up script runs no configuration: the command line
# runs the player's, as a game's own script does). English set by name and English followed from the platform's locale (C)
# draw the same screens, and switching to French in the English run shows French from the next frame on.
# Well under a minute: the runs go side by side.
# Usage: lang_check.sh <zorva> <game folder>
# shellcheck disable=SC1091
. "$(dirname "$0")/program_check_common.sh"

screens="menu options help hud"

# lang_run <name> <language setting> [commands at the end]: the four screens (krask0000..0003.png; the
# sample game draws its own HUD, so the HUD's texts are those of its editor), and
# what the commands at the end show (krask0004.png), decoded into $work/<name>.<screen>.rgb.
lang_run() {
    name=$1
    setting=$2
    shift 2
    mkdir -p "$work/$name/zorva-source-port/kx1"
    printf 'seta language "%s"\nseta con_notifytime "0"\n' "$setting" >"$work/$name/zorva-source-port/kx1/config.cfg"
    # shellcheck disable=SC2086
    LC_ALL=C LANG=C ZRENDER_VALIDATION=1 "$zorva" -basedir "$game" -userdir "$work/$name" -headless \
        -width 640 -height 400 -fixedstep 8 -autoquit 60 -nosound +exec config.cfg +map start $waits \
        +togglemenu $waits +screenshot +wait \
        +menu_keys downarrow downarrow enter $waits +screenshot +wait \
        +togglemenu +help $waits +screenshot +wait \
        +togglemenu +menu_hudedit $waits +screenshot +wait +togglemenu "$@" +wait +quit >"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log"; exit 1; }
    if grep -qi "validation" "$work/$name.log"; then
        echo "the $name run drew with validation messages"
        cat "$work/$name.log"
        exit 1
    fi
    i=0
    for screen in $screens ${1:+switched}; do
        shot=$(find "$work/$name" -name "krask000$i.png" | head -n 1)
        [ -n "$shot" ] || { echo "no $screen screenshot in the $name run"; cat "$work/$name.log"; exit 1; }
        pixels "$shot" >"$work/$name.$screen.rgb"
        i=$((i + 1))
    done
}

# The eight runs go four at a time (each its own user folder); a failed run has printed its reason.
pids=""
for language in english system french german; do
    case $language in
    english) lang_run english english +togglemenu $waits +language french +wait +screenshot +wait & ;;
    system) lang_run system auto & ;;
    *) lang_run "$language" "$language" & ;;
    esac
    pids="$pids $!"
done
for pid in $pids; do wait "$pid" || exit 1; done
pids=""
for language in japanese schinese arabic hindi; do
    lang_run "$language" "$language" &
    pids="$pids $!"
done
for pid in $pids; do wait "$pid" || exit 1; done

for screen in $screens; do
    cmp -s "$work/english.$screen.rgb" "$work/system.$screen.rgb" ||
        { echo "English by name and English from the locale draw different $screen screens"; exit 1; }
done
for language in french german japanese schinese arabic hindi; do
    for screen in $screens; do
        if cmp -s "$work/english.$screen.rgb" "$work/$language.$screen.rgb"; then
            echo "the $screen screen in $language looks like the English one"
            cat "$work/$language.log"
            exit 1
        fi
    done
done

# The main menu one frame after `language french`: its two text rows (over the still floor) are the
# French run's, no longer the English ones.
for name in english.menu english.switched french.menu; do
    crop "$work/$name.rgb" 640 232 344 234 270 >"$work/$name.rows"
done
if cmp -s "$work/english.menu.rows" "$work/english.switched.rows" ||
    ! cmp -s "$work/french.menu.rows" "$work/english.switched.rows"; then
    echo "switching to French did not show the French main menu at the next frame"
    exit 1
fi
echo ok
