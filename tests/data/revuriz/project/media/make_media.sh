#!/usr/bin/env bash
# Makes the media files of the test project once, with Debian's
# ImageMagick, Pillow, sox, lame and git (not needed to run the tests); the
# project's text items (model, behaviour, task, script, foreign
# preferences) are written by hand beside them. Each file is small: 16 x 16
# pictures, tones of a quarter second, and an MP3 just over the 64 KB its
# probe reads.
set -euo pipefail
cd "$(dirname "$0")"

# Pictures: one gradient in each format the picture readers take. BMP with
# the 40-byte info header (BMP3); TGA by Pillow, whose files end with the
# TGA 2.0 footer the reader requires (ImageMagick 6 writes none).
convert -size 16x16 gradient:orange-navy /tmp/kemra_media_picture.png
for extension in jpg pct; do
  convert /tmp/kemra_media_picture.png "picture.$extension"
done
convert /tmp/kemra_media_picture.png BMP3:picture.bmp
/usr/bin/python3 -c 'import sys, PIL.Image; PIL.Image.open(sys.argv[1]).convert("RGB").save(sys.argv[2])' \
  /tmp/kemra_media_picture.png picture.tga
rm -f /tmp/kemra_media_picture.png

# Sampled sounds at the two rates the builder tells apart: 8000 Hz (a
# voice) and 22050 Hz (music), as WAV and AIFF.
tone() { sox -n -r "$1" -c 1 -b 16 "$2" synth 0.25 sine 440 sine 660 vol 0.5; }
tone 8000 voice8k.wav
tone 22050 music22k.wav
tone 8000 voice8k.aif
tone 22050 music22k.aif

# MP3: MPEG-1 layer III, 44.1 kHz stereo at 320 kbit/s for 1.75 s.
sox -n -r 44100 -c 2 -b 16 /tmp/kemra_media_src.wav synth 1.75 sine 440 sine 660 vol 0.5
lame --quiet -b 320 -m j /tmp/kemra_media_src.wav song.mp3
rm -f /tmp/kemra_media_src.wav

# MIDI and AVI: the sound fixtures' tune and video with PCM audio.
cp ../../../sound/tune.mid tune.mid
cp ../../../sound/video_pcm.avi video.avi

# Another tool's text file: an INI-like file git writes.
rm -f tool.ini
git config --file tool.ini core.editor vi
git config --file tool.ini user.name "Test User"
