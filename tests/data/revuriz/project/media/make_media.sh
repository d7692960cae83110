#!/usr/bin/env bash
# Makes the media files of the test project into a folder (default: beside
# this script), with Debian's ImageMagick, Pillow, sox, lame, python3-ezdxf,
# python3-mido and git; the project's text items (model, behaviour, task,
# script, foreign preferences) are written by hand beside it. The files
# beside it were made so once, and the builder's tests read them there; the
# build runs it again into its own folder, where the project window's road
# takes the files it adds to the project (chime.wav, song.mp3, banner.bmp,
# photo.jpg, tune.mid: names no item of game.bld has), beside a DXF model
# (box.dxf) that the file type probe does not take yet. Each file is
# small: 16 x 16 pictures, tones of a quarter second, an MP3 just over the
# 64 KB its probe reads, a cube of six faces and a tune of four notes.
#
#   make_media.sh [FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here}
mkdir -p "$out"
out=$(cd "$out" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$out"

# Pictures: one gradient in each format the picture readers take. BMP with
# the 40-byte info header (BMP3); TGA by Pillow, whose files end with the
# TGA 2.0 footer the reader requires (ImageMagick 6 writes none).
convert -size 16x16 gradient:orange-navy "$tmp/picture.png"
for extension in jpg pct; do
  convert "$tmp/picture.png" "picture.$extension"
done
convert "$tmp/picture.png" BMP3:picture.bmp
/usr/bin/python3 -c 'import sys, PIL.Image; PIL.Image.open(sys.argv[1]).convert("RGB").save(sys.argv[2])' \
  "$tmp/picture.png" picture.tga
# The pictures Add Files takes: another gradient as BMP and JPEG.
convert -size 16x16 gradient:teal-yellow "$tmp/banner.png"
convert "$tmp/banner.png" BMP3:banner.bmp
convert "$tmp/banner.png" photo.jpg

# Sampled sounds at the two rates the builder tells apart: 8000 Hz (a
# voice) and 22050 Hz (music), as WAV and AIFF; chime.wav is music.
tone() { sox -n -r "$1" -c 1 -b 16 "$2" synth 0.25 sine "${3:-440}" sine 660 vol 0.5; }
tone 8000 voice8k.wav
tone 22050 music22k.wav
tone 8000 voice8k.aif
tone 22050 music22k.aif
tone 22050 chime.wav 880

# MP3: MPEG-1 layer III, 44.1 kHz stereo at 320 kbit/s for 1.75 s.
sox -n -r 44100 -c 2 -b 16 "$tmp/src.wav" synth 1.75 sine 440 sine 660 vol 0.5
lame --quiet -b 320 -m j "$tmp/src.wav" song.mp3

# MIDI: four quarter notes (C, E, G, C) at 120 beats a minute, written with
# mido by the sound fixtures' script, as their tune.mid is.
/usr/bin/python3 "$here/../../../sound/write_tune.py" tune.mid

# DXF: ezdxf's unit cube as six 3DFACE entities on the layer "box", as the
# model import fixtures' cube.dxf is.
/usr/bin/python3 - <<'PY'
import ezdxf
from ezdxf.render import forms
ezdxf.options.write_fixed_meta_data_for_testing = True
doc = ezdxf.new("R2000")
doc.layers.add("box")
forms.cube(center=True).render_3dfaces(doc.modelspace(), dxfattribs={"layer": "box"})
doc.saveas("box.dxf")
PY

# AVI: the sound fixtures' video with PCM audio.
cp "$here/../../../sound/video_pcm.avi" video.avi

# Another tool's text file: an INI-like file git writes.
rm -f tool.ini
git config --file tool.ini core.editor vi
git config --file tool.ini user.name "Test User"
