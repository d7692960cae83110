#!/usr/bin/env python3
"""The bit rates a stream file's save reports, worked out from first
principles: the per-block bit counts the stream's objects reported, the
written file's size and its block directory.

Usage: stream_rates_model.py SEEKABLE DURATION_MS FILE_SIZE FIRST_BLOCK_OFFSET
                             SOUND0 BEHAVE0 [SOUND1 BEHAVE1 ...]
Prints one line of words:
  max_sound max_behave avg_behave header_bit_rate bandwidth scaled_behave0 ...

The save's arithmetic is single precision (the engine's REAL): numpy's
float32 does the same rounding here.
"""

import sys

import numpy as np

BLOCK_SECONDS = np.float32(2.0)


def trunc_i32(value):
    """A float32 value truncated towards zero to a 32-bit integer."""
    return int(np.trunc(np.float32(value)))


def model(seekable, duration_ms, file_size, first_block, blocks):
    max_sound = 0
    max_behave = 0
    sound_total = 0
    behave_total = 0
    stream_time = np.float32(0.0)
    for sound, behave in blocks:
        sound_total += sound
        behave_total += behave
        max_sound = max(max_sound, trunc_i32(np.float32(sound) / BLOCK_SECONDS))
        max_behave = max(max_behave, trunc_i32(np.float32(behave) / BLOCK_SECONDS))
        stream_time = np.float32(stream_time + BLOCK_SECONDS)

    scaled = [behave for _, behave in blocks]
    avg_behave = 0
    total_bytes = (sound_total + behave_total) // 8
    if total_bytes:
        sound_bytes = sound_total // 8
        if behave_total > 8 and sound_bytes < file_size:
            factor = np.float32(file_size - sound_bytes) / np.float32(behave_total // 8)
        else:
            factor = np.float32(file_size) / np.float32(total_bytes)
        factor = np.float32(factor)
        scaled = [trunc_i32(np.float32(b) * factor) for b in scaled]
        if stream_time > np.float32(0.00001):
            seconds = int(stream_time)
            avg_behave = min(behave_total // seconds, max_behave)
            avg_behave = trunc_i32(np.float32(avg_behave) * factor)
            max_behave = trunc_i32(np.float32(max_behave) * factor)

    if seekable:
        # Kilobits per second over the blocks; a stream of no length has none.
        rate = (8 * (file_size - first_block)) // duration_ms if duration_ms and blocks else 0
        header = rate & 0xFFFF
        bandwidth = header * 1000
    else:
        header = (max_sound + avg_behave) & 0xFFFF
        bandwidth = 0
    return [max_sound, max_behave, avg_behave, header, bandwidth] + scaled


def main(argv):
    seekable, duration_ms, file_size, first_block = (int(a) for a in argv[1:5])
    words = [int(a) for a in argv[5:]]
    blocks = list(zip(words[0::2], words[1::2]))
    print(" ".join(str(v) for v in model(seekable, duration_ms, file_size, first_block, blocks)))


if __name__ == "__main__":
    main(sys.argv)
