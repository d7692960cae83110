#!/usr/bin/env python3
"""Writes soundfile_reference.inc: what independent readers make of the
sound fixtures, and what ffmpeg's IMA ADPCM decoder makes of ADPCM blocks.

- WAV and AIFF fixtures (tests/data/sound) read with Python's wave and aifc
  modules: channels, bits, rate, frames, and the CRC-32 and first bytes of
  the samples in the form the sound service plays (8-bit unsigned, 16-bit
  signed little-endian).
- ADPCM: mono blocks of this system's layout (predictor, step index, 0,
  then codes with the earlier sample in the high nibble), cut from one
  random coded stream whose step index stays below 84 (where this system's
  step table and the IMA table agree). ffmpeg's IMA decoder that sums the
  step fractions bit by bit as this system does (its Simon & Schuster
  Interactive variant: high nibble first, from predictor 0 and index 0)
  decodes the codes; the samples are written next to the blocks. (ffmpeg's
  IMA WAV decoder rounds (2 code + 1) step / 8 instead and differs by one
  now and then.)

Run from anywhere; needs ffmpeg. The output is checked in.
"""
import aifc
import os
import random
import struct
import subprocess
import tempfile
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "sound")

INDEX_TABLE = [-1, -1, -1, -1, 2, 4, 6, 8]


def played_bytes(raw, width, big_endian, signed8):
    if width == 1:
        return bytes((b + 128) & 255 for b in raw) if signed8 else bytes(raw)
    if big_endian:
        out = bytearray(raw)
        out[0::2], out[1::2] = raw[1::2], raw[0::2]
        return bytes(out)
    return bytes(raw)


def file_rows():
    rows = []
    for name in sorted(os.listdir(DATA)):
        path = os.path.join(DATA, name)
        if name.endswith(".wav"):
            with wave.open(path, "rb") as w:
                params = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())
                data = played_bytes(w.readframes(w.getnframes()), w.getsampwidth(), False, False)
        elif name.endswith(".aiff"):
            with aifc.open(path, "rb") as a:
                params = (a.getnchannels(), a.getsampwidth(), a.getframerate(), a.getnframes())
                data = played_bytes(a.readframes(a.getnframes()), a.getsampwidth(), True, True)
        else:
            continue
        channels, width, rate, frames = params
        first = ", ".join("0x%02X" % b for b in data[:8])
        rows.append('    {"%s", %d, %d, %d, %d, %d, 0x%08Xu, {%s}},' %
                    (name, channels, width * 8, rate, frames, len(data), zlib.crc32(data), first))
    return rows


STEP_TABLE = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
    107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
    876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428,
    4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350]


def step(predictor, index, code):
    """The decoder's update of one code (the table only to index 83)."""
    s = STEP_TABLE[index]
    delta = s // 8
    if code & 4:
        delta += s
    if code & 2:
        delta += s // 2
    if code & 1:
        delta += s // 4
    predictor = predictor - delta if code & 8 else predictor + delta
    return max(-32768, min(32767, predictor)), max(0, min(88, index + INDEX_TABLE[code & 7]))


def adpcm_blocks(count):
    """A continuous coded stream cut into blocks, each header holding the
    state before its first code, as the encoder writes them."""
    rng = random.Random(74)
    predictor, index = 0, 0
    blocks = []
    for _ in range(count):
        header = struct.pack("<hBB", predictor, index, 0)
        codes = []
        for _ in range(256):
            while True:
                code = rng.randint(0, 15)
                if step(predictor, index, code)[1] < 84:
                    break
            predictor, index = step(predictor, index, code)
            codes.append(code)
        body = bytes((codes[i] << 4) | codes[i + 1] for i in range(0, 256, 2))
        blocks.append(header + body)
    return blocks


def ffmpeg_decode(blocks):
    """ffmpeg's IMA decoder of the Simon & Schuster Interactive files, which
    codes like this system (bitwise step sums, high nibble first) from a
    state of 0 and index 0, on the blocks' codes without their headers."""
    codes = b"".join(b[4:] for b in blocks)
    kvag = b"KVAG" + struct.pack("<IIH", len(codes), 22050, 0) + codes
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "ima.vag")
        with open(src, "wb") as f:
            f.write(kvag)
        pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", src, "-f", "s16le", "-"],
                             check=True, capture_output=True).stdout
    return list(struct.unpack("<%dh" % (len(pcm) // 2), pcm))


def main():
    lines = ["// Written by soundfile_reference.py: do not edit.", "",
             "// WAV (wave module) and AIFF (aifc module) fixtures as played.",
             "const SoundFileReference kSoundFileReference[] = {"]
    lines += file_rows()
    lines += ["};", ""]
    blocks = adpcm_blocks(3)
    samples = ffmpeg_decode(blocks)
    # The blocks decoded from their headers by the rules above agree.
    own = []
    for b in blocks:
        predictor, index = struct.unpack("<hB", b[:3])
        for byte in b[4:]:
            for code in (byte >> 4, byte & 15):
                predictor, index = step(predictor, index, code)
                own.append(predictor)
    assert own == samples, "ffmpeg and the rules disagree"
    lines.append("// Mono ADPCM blocks (step index below 84) and ffmpeg's decode of their codes.")
    lines.append("const UINT8 kAdpcmReferenceBlocks[%d] = {" % (132 * len(blocks)))
    flat = b"".join(blocks)
    for i in range(0, len(flat), 16):
        lines.append("    " + ", ".join("0x%02X" % b for b in flat[i:i + 16]) + ",")
    lines += ["};", "const INT16 kAdpcmReferenceSamples[%d] = {" % len(samples)]
    for i in range(0, len(samples), 12):
        lines.append("    " + ", ".join("%d" % s for s in samples[i:i + 12]) + ",")
    lines.append("};")
    with open(os.path.join(HERE, "soundfile_reference.inc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
