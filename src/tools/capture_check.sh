#!/bin/sh
# A player captures two seconds of the sample game's box room through the built program and the real
# ffmpeg: quitting ends the capture, and what is left is one video of the window's size and rate. Then a
# recorded demo is exported headless: ten seconds of it become one whole video before the program ends,
# and a quit in the middle of an export leaves no partial file.
# Usage: capture_check.sh <zorva> <game folder>
set -eu
zorva=$1
game=$2
command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1 || { echo "no ffmpeg: skipped"; exit 0; }
ffmpeg -hide_banner -loglevel error -h encoder=libx264 >/dev/null 2>&1 || { echo "no libx264: skipped"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
videos="$work/user/zorva-source-port/kx1/videos"

"$zorva" -basedir "$game" -userdir "$work/user" -headless -width 1280 -height 720 -fixedstep 60 \
    -autoquit 2 +set capture_gpu 0 +map start +capture_start >"$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }
fail() {
    echo "$1"
    cat "$work/run.log"
    ls -la "$videos" 2>/dev/null || true
    exit 1
}
grep -q "^Recording video to .*/capture_[0-9]\{8\}-[0-9]\{6\}\.mp4$" "$work/run.log" || fail "the capture did not start"
grep -q "^Wrote .*\.mp4 ([0-9.]*s)$" "$work/run.log" || fail "the mux did not report"
set -- "$videos"/*
[ $# -eq 1 ] || fail "more than the video is left"
video=$1
info=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height,r_frame_rate \
    -of csv=p=0 "$video")
[ "$info" = "h264,1280,720,60/1" ] || fail "the video is $info"
length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
awk -v d="$length" 'BEGIN { exit !(d >= 1.95 && d <= 2.05) }' || fail "the video lasts $length s"
rm -rf "$videos"

# Twelve seconds of the box room as a demo.
small="-headless -width 160 -height 100 -fixedstep 10"
"$zorva" -basedir "$game" -userdir "$work/user" -headless -width 64 -height 48 -fixedstep 10 -autoquit 13 \
    +map start +record d1 "+delay 12 stop" \
    >"$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }
grep -q "^Completed demo$" "$work/run.log" || fail "the demo was not recorded"

# The stretch from 1 s to 11 s, exported headless: the program quits once the video is whole.
"$zorva" -basedir "$game" -userdir "$work/user" $small -autoquit 60 +set capture_gpu 0 +set capture_fps 10 \
    +demo_export d1 1 11 >"$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }
grep -q "^Wrote .*/videos/d1\.mp4 (10\.[01]s)$" "$work/run.log" || fail "the export's mux did not report"
set -- "$videos"/*
[ $# -eq 1 ] && [ "$1" = "$videos/d1.mp4" ] || fail "the export left more than its video"
info=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 "$1")
[ "$info" = "h264,160,100" ] || fail "the exported video is $info"
length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1")
awk -v d="$length" 'BEGIN { exit !(d >= 9.9 && d <= 10.2) }' || fail "the exported video lasts $length s"
rm -rf "$videos"

# A quit while the whole demo is being exported cancels the export: nothing of it is left.
"$zorva" -basedir "$game" -userdir "$work/user" $small -autoquit 60 +set capture_gpu 0 +set capture_fps 10 \
    +demo_export d1 "+delay 3 quit" >"$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }
grep -q "^Export cancelled\.$" "$work/run.log" || fail "the quit did not cancel the export"
! grep -q "^Wrote " "$work/run.log" || fail "a cancelled export reported a video"
[ -z "$(ls -A "$videos" 2>/dev/null)" ] || fail "a cancelled export left files"
echo ok
