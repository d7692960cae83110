#!/usr/bin/python3
"""Writes phoneme_reference.inc: three steady synthetic vowels (8 kHz,
16-bit), each 160-sample frame's 76 GSM 06.10 codes (libgsm through ctypes),
the frame's nine spectral values and energy worked out here in double
precision with numpy's FFT, and the nearest entry of a set learnt from the
first half of each vowel. Run it from this folder; the output is checked in.
"""
import ctypes
import ctypes.util

import numpy as np

RATE = 8000
FRAME = 160
FRAMES_PER_VOWEL = 10
PITCH = 120.0
# Vowel name and its first three formants (Hz) and bandwidths.
VOWELS = [
    ("AA", [(730, 90), (1090, 110), (2440, 170)]),
    ("IY", [(270, 60), (2290, 100), (3010, 120)]),
    ("UW", [(300, 60), (870, 80), (2240, 120)]),
]
LAR_RANGE = [64, 64, 32, 32, 16, 16, 8, 8]
XMAXC = [11, 28, 45, 62]


def vowel(formants):
    """A harmonic series at PITCH shaped by resonances at the formants."""
    t = np.arange(FRAME * FRAMES_PER_VOWEL) / RATE
    out = np.zeros_like(t)
    k = 1
    while k * PITCH < RATE / 2:
        f = k * PITCH
        gain = sum(1.0 / np.hypot(f - fc, bw) for fc, bw in formants)
        out += gain * np.sin(2 * np.pi * f * t + 0.3 * k)
        k += 1
    return np.round(out / np.max(np.abs(out)) * 12000).astype(np.int16)


def gsm_frames(samples):
    lib = ctypes.CDLL(ctypes.util.find_library("gsm"))
    lib.gsm_create.restype = ctypes.c_void_p
    lib.gsm_encode.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    lib.gsm_explode.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    lib.gsm_destroy.argtypes = [ctypes.c_void_p]
    g = lib.gsm_create()
    codes = []
    for i in range(0, len(samples), FRAME):
        src = (ctypes.c_short * FRAME)(*samples[i:i + FRAME].tolist())
        frame = (ctypes.c_ubyte * 33)()
        lib.gsm_encode(g, src, frame)
        fields = (ctypes.c_short * 76)()
        lib.gsm_explode(g, frame, fields)
        codes.append(list(fields))
    lib.gsm_destroy(g)
    return codes


def analyse(codes):
    x = np.zeros(16, dtype=complex)
    x[0] = 1
    for k in range(8):
        x[k + 1] = -codes[k] / LAR_RANGE[k]
    power = np.abs(np.fft.fft(x)) ** 2 / 256
    p = np.empty(9)
    p[0] = power[0]
    p[8] = power[8]
    for k in range(1, 8):
        p[k] = power[k] + power[16 - k]
    total = np.sum(p * p)
    scale = np.sqrt(1 / total) if total > 0.0001 else np.sqrt(1000)
    energy = sum(np.int16(codes[i]) for i in XMAXC) * 0.00390625
    return p * scale, energy


def main():
    rows = []
    learnt = {}
    for name, formants in VOWELS:
        samples = vowel(formants)
        frames = gsm_frames(samples)
        values = [analyse(c) for c in frames]
        # The set: the plain mean of the first half (fewer than 17 samples).
        learnt[name] = np.mean([v for v, _ in values[:FRAMES_PER_VOWEL // 2]], axis=0)
        rows.append((name, samples, frames, values))

    def nearest(s):
        best, found = np.finfo(np.float32).max, None
        for name, centre in learnt.items():
            d = np.sqrt(np.sum((s - centre) ** 2))
            if d < best:
                best, found = d, name
        return found

    with open("phoneme_reference.inc", "w") as out:
        out.write("// Made by phoneme_reference.py: synthetic vowels, their GSM codes\n")
        out.write("// (libgsm), analysed values and the nearest learnt entry.\n")
        out.write(f"constexpr int kRefFramesPerVowel = {FRAMES_PER_VOWEL};\n")
        out.write("const RefVowel kRefVowels[] = {\n")
        for name, samples, frames, values in rows:
            out.write(f'  {{"{name}",\n   {{')
            out.write(",".join(str(int(v)) for v in samples))
            out.write("},\n   {\n")
            for codes, (s, energy) in zip(frames, values):
                out.write("    {{" + ",".join(str(int(c)) for c in codes) + "},\n     {")
                out.write(",".join(f"{v:.9g}" for v in s))
                out.write(f'}}, {energy:.9g}, "{nearest(s)}"}},\n')
            out.write("   }},\n")
        out.write("};\n")


if __name__ == "__main__":
    main()
