#!/bin/sh
# The Windows build of the program started the way a person starts it, under Wine: a refused command line
# and missing game data end with their exit codes and texts (the folder named in the text is spelled
# beyond ASCII, so the text shows that the UTF-16 command line reached the program whole), and a dedicated
# server on the sample folder below a folder named Zörva signs a player on (dedicated_check.sh). The
# sample folder is written by the Windows build's own generator. Wine starts programs slowly: each check
# here is one start.
# Usage: windows_run_check.sh <zorva.exe> <zorva_dedicated_check.exe> <zorva_sample_game.exe> runner...
set -eu
zorva=$1
check=$2
generator=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
LC_ALL=C.UTF-8
export LC_ALL

# Runs the program; leaves its exit code in $code and its standard error, without carriage returns, in
# $work/err.
run() {
    code=0
    "$@" >"$work/out" 2>"$work/err.raw" || code=$?
    tr -d '\r' <"$work/err.raw" >"$work/err"
}
expect() {
    if [ "$code" -ne "$1" ] || ! grep -qxF -- "$2" "$work/err"; then
        echo "$3: exit code $code, expected $1 with the line: $2"
        cat "$work/err"
        exit 1
    fi
}

# The manifest that gives the process the UTF-8 code page is part of the program.
grep -aq 'activeCodePage' "$zorva" || { echo "$zorva carries no application manifest"; exit 1; }

run "$@" "$zorva" -fixedstep 0
expect 2 "-fixedstep needs a frequency from 1 to 1000 Hz" "-fixedstep 0"

mkdir -p "$work/Zörva/empty"
run "$@" "$zorva" -basedir "Z:$work/Zörva/empty" -userdir "Z:$work/Zörva/user" -headless
expect 1 "Couldn't find Zorva game data in Z:$work/Zörva/empty." "an empty base folder"

run "$@" "$generator" "Z:$work/sample"
[ "$code" -eq 0 ] && [ -f "$work/sample/kx1/pak0.pak" ] || {
    echo "the sample folder was not written (exit code $code)"
    cat "$work/out" "$work/err"
    exit 1
}

sh "$here/dedicated_check.sh" "$zorva" "$check" "$work/sample" "$@"
