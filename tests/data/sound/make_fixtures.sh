#!/usr/bin/env bash
# Makes the sound file fixtures of this folder once, with Debian's sox, lame
# and ffmpeg (not needed to run the tests). Each is a few KB: short tones.
set -euo pipefail
cd "$(dirname "$0")"
tone() { sox -n -r "$1" -c "$2" -b "$3" "$4" synth "$5" sine 440 sine 660 vol 0.5; }

# PCM WAV and AIFF: 8 and 16 bits, mono and stereo, one at 16000 Hz.
tone 11025 1 8 tone8_mono.wav 0.1
tone 22050 2 16 tone16_stereo.wav 0.05
tone 16000 1 16 tone16_16k.wav 0.1
tone 11025 1 8 tone8_mono.aiff 0.1
tone 22050 2 16 tone16_stereo.aiff 0.05
sox tone16_stereo.wav -t aifc -e signed-integer tone16.aifc

# MPEG audio: MPEG-1 layer III 44.1 kHz 128 kbit/s stereo, MPEG-2 22.05 kHz
# mono, MPEG-2.5 8 kHz, and MPEG-1 layer II.
sox -n -r 44100 -c 2 -b 16 /tmp/kemra_src44.wav synth 0.25 sine 440 sine 660 vol 0.5
sox -n -r 22050 -c 1 -b 16 /tmp/kemra_src22.wav synth 0.3 sine 440 vol 0.5
sox -n -r 8000 -c 1 -b 16 /tmp/kemra_src8.wav synth 0.5 sine 440 vol 0.5
lame --quiet -b 128 -m j /tmp/kemra_src44.wav mpeg1_l3_44k_stereo.mp3
lame --quiet -b 32 -m m /tmp/kemra_src22.wav mpeg2_l3_22k_mono.mp3
lame --quiet -b 8 -m m /tmp/kemra_src8.wav mpeg25_l3_8k_mono.mp3
ffmpeg -v error -y -i /tmp/kemra_src44.wav -c:a mp2 -b:a 128k mpeg1_l2_44k.mp2

# AVI: a tiny video with PCM audio (the audio is avi_pcm_twin.wav's samples),
# and one with MP3 audio.
tone 22050 1 16 avi_pcm_twin.wav 0.2
ffmpeg -v error -y -f lavfi -i testsrc=size=8x8:rate=5:duration=0.2 -i avi_pcm_twin.wav \
  -c:v rawvideo -pix_fmt bgr24 -c:a copy -shortest video_pcm.avi
ffmpeg -v error -y -f lavfi -i testsrc=size=8x8:rate=5:duration=0.2 -i /tmp/kemra_src22.wav \
  -c:v rawvideo -pix_fmt bgr24 -c:a libmp3lame -b:a 32k video_mp3.avi
rm -f /tmp/kemra_src44.wav /tmp/kemra_src22.wav /tmp/kemra_src8.wav

# Files their readers refuse whose header fields hold bytes that scan as MPEG
# frame headers: an AIFF whose 80-bit rate has every exponent and mantissa
# bit set (not a finite rate), and an MS ADPCM WAV (format 2) whose block
# align and samples per block are 0xFFFF. Written byte by byte with python3.
python3 - <<'PY'
import math, struct
tone = b"".join(struct.pack(">h", int(12000 * math.sin(i / 8))) for i in range(1000))
comm = struct.pack(">hIh", 1, len(tone) // 2, 16) + b"\x7f\xff" + b"\xff" * 8
body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm
body += b"SSND" + struct.pack(">I", 8 + len(tone)) + bytes(8) + tone
open("rate_inf.aiff", "wb").write(b"FORM" + struct.pack(">I", len(body)) + body)
fmt = struct.pack("<HHIIHHHHH", 2, 2, 22050, 22050 * 2, 0xFFFF, 4, 4, 0xFFFF, 0xFFFF)
data = bytes(range(256)) * 8
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
open("adpcm_huge_spb.wav", "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
