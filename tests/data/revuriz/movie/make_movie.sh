#!/usr/bin/env bash
# Makes the view pane's movie fixture once with Debian's ffmpeg (not needed to
# run the tests): ffmpeg's test pattern at the view's size, 160 x 120, 10
# frames at 10 per second in MPEG-4 part 2, and the first frame as ffmpeg's
# own decoder gives it, as PNG.
set -euo pipefail
cd "$(dirname "$0")"
ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -frames:v 10 -c:v mpeg4 -q:v 2 testsrc.avi
ffmpeg -v error -y -i testsrc.avi -vf 'select=eq(n\,0)' -frames:v 1 testsrc_0.png
