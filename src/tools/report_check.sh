#!/bin/sh
# A frame profile and a bug report through the built program on the sample game's box room: the profile
# file reads as JSON with its keys in order, and the report folder holds its files and, a frame later,
# its screenshot.
# Usage: report_check.sh <zorva> <game folder>
set -eu
zorva=$1
game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
user="$work/user/zorva-source-port/kx1"

run() {
    log=$1
    shift
    (cd "$work" && "$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 \
        -fixedstep 100 -autoquit 2 "$@") >"$work/$log" 2>&1 || { cat "$work/$log"; exit 1; }
}
fail() {
    echo "$1"
    cat "$work/$2"
    exit 1
}

run profile.log +map start +prof_start "+delay 1 prof_stop p.json"
[ -f "$work/p.json" ] || fail "prof_stop wrote no p.json" profile.log
python3 - "$work/p.json" <<'PY' || fail "p.json is not the profile report" profile.log
import json, sys
keys = ["frames", "mono_start", "mono_end", "wall_secs", "cpu_fps", "frame_us", "fence_wait_us", "phases_us",
        "gpu_us", "gpu_views_us", "gpu_destinations_us", "pxf_particles", "frame_us_raw"]
with open(sys.argv[1]) as f:
    report = json.load(f, object_pairs_hook=lambda pairs: pairs)
got = [k for k, _ in report]
if got != keys or dict(report)["frames"] < 1:
    sys.exit("keys %s" % got)
PY
python3 -m json.tool "$work/p.json" >/dev/null || fail "p.json does not pass json.tool" profile.log

run report.log +map start "+delay 1 bugreport it broke here"
folder=$(ls -d "$user"/bugreports/*_start 2>/dev/null | head -n 1)
[ -n "$folder" ] || fail "no report folder" report.log
grep -q "^Bug report written to " "$work/report.log" || fail "the report was not announced" report.log
for f in report.json config.cfg save.sav screenshot.png; do
    [ -f "$folder/$f" ] || fail "the report has no $f" report.log
done
python3 -m json.tool "$folder/report.json" >/dev/null || fail "report.json does not pass json.tool" report.log
grep -q '"text": "it broke here"' "$folder/report.json" || fail "report.json lacks the text" report.log
[ "$(head -c 4 "$folder/screenshot.png" | od -An -tx1 | tr -d ' \n')" = "89504e47" ] ||
    fail "screenshot.png is not a PNG" report.log
echo "report check passed"
