// The sub-pixel offsets and pass weights of the global anti-aliasing passes,
// shared by the render components that refine frames: the whole picture is
// drawn once per entry shifted by (x, y) pixels, and each pass after the
// first is blended into the sum with its weight.
#pragma once

#include <cstddef>

#include "core/math/CrossFade.h"
#include "generic/Types.h"

struct JitterEntry {
  REAL x, y;
  REAL weight;
};

constexpr INT32 kJitterPassesMedium = 5;
constexpr INT32 kJitterPassesHigh = 9;

// The high pattern: 9 passes on a 3 x 3 grid.
constexpr JitterEntry kJitterHigh[kJitterPassesHigh] = {
    {-0.5625f, -0.5625f, 1.0f},       {0.0f, -0.5625f, 0.6f},   {0.5625f, -0.5625f, 0.2857143f},
    {-0.5625f, 0.0f, 0.3f},           {0.0f, 0.0f, 0.4117647f}, {0.5625f, 0.0f, 0.15f},
    {-0.5625f, 0.5625f, 0.09090909f}, {0.0f, 0.5625f, 0.12f},   {0.5625f, 0.5625f, 0.074074075f},
};

// The medium pattern: 5 passes. Filling it leaves entries 5 to 8 of a
// 9-entry table as they were.
constexpr JitterEntry kJitterMedium[kJitterPassesMedium] = {
    {-0.29165f, -0.5833f, 1.0f}, {0.5833f, -0.29165f, 0.5f}, {0.29165f, 0.5833f, 0.33333334f},
    {-0.5833f, 0.29165f, 0.25f}, {0.0f, 0.0f, 0.25925925f},
};

// Writes the chosen pattern into pattern[][2] and weights[] (9 entries each;
// the medium pattern writes its first 5).
inline void FillJitterPattern(BOOL high, REAL (*pattern)[2], REAL* weights) {
  const JitterEntry* table = high ? kJitterHigh : kJitterMedium;
  const INT32 n = high ? kJitterPassesHigh : kJitterPassesMedium;
  for (INT32 i = 0; i < n; ++i) {
    pattern[i][0] = table[i].x;
    pattern[i][1] = table[i].y;
    weights[i] = table[i].weight;
  }
}

// Blends one pass into the accumulated picture, 4 bytes per pixel: each of
// the first three bytes becomes acc + floor((pass - acc) x c / 256) with
// c = trunc(weight x 255), so it lies between the two; the fourth becomes 0.
inline void BlendJitterPass(UINT8* acc, const UINT8* pass, size_t pixels, REAL weight) {
  CrossFade32RgbPlain(acc, pass, 1, static_cast<INT32>(pixels), 0, 0, static_cast<INT32>(weight * 255.0f));
}
