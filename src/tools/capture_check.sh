#!/bin/sh
# A player captures two seconds of the sample game's box room through the built program and the real
# ffmpeg: quitting ends the capture, and what is left is one video of the window's size and rate.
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
echo ok
