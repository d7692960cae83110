#!/usr/bin/env python3
"""Writes mp3_reference.inc: what ffmpeg's MPEG audio decoder makes of the
fixture mpeg1_l3_44k_stereo.mp3 (tests/data/sound): its frame count, and
the 16-bit samples of frames 2048 to 4095 (left, right interleaved), which
the streamed playback test finds again in what the sound service played.

Run from anywhere; needs ffmpeg. The output is checked in.
"""
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, "..", "data", "sound", "mpeg1_l3_44k_stereo.mp3")
FIRST, COUNT = 2048, 2048

pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", SRC, "-f", "s16le", "-ac", "2", "-"],
                     check=True, capture_output=True).stdout
samples = struct.unpack("<%dh" % (len(pcm) // 2), pcm)
frames = len(samples) // 2
part = samples[2 * FIRST:2 * (FIRST + COUNT)]
lines = ["// Written by mp3_reference.py from ffmpeg's decode of mpeg1_l3_44k_stereo.mp3.",
         "constexpr int kMp3RefFrames = %d;" % frames,
         "constexpr int kMp3RefFirst = %d;" % FIRST,
         "constexpr int kMp3RefCount = %d;" % COUNT,
         "constexpr short kMp3RefSamples[] = {"]
for i in range(0, len(part), 16):
    lines.append("    " + ", ".join(str(v) for v in part[i:i + 16]) + ",")
lines.append("};")
with open(os.path.join(HERE, "mp3_reference.inc"), "w") as f:
    f.write("\n".join(lines) + "\n")
